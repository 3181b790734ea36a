// SPDX-License-Identifier: Apache-2.0
// The BOS descriptor and the device capability descriptors. Each block reads
// only its own bLength bytes (the routing hands over no more); a count that
// claims more than that ends the block with the walk's error close.
#include "report/bos_descriptors.h"

#include <array>

#include "report/field_rows.h"

namespace kavrolen {

using namespace rows;

namespace {

// USB 3.2 §9.6.2 (the device capability type codes, with the ECNs and class
// specifications that added types to them).
constexpr CodeName kCapabilityTypes[] = {
    {0x01, u"Wireless USB"},
    {0x02, u"USB 2.0 Extension"},
    {0x03, u"SuperSpeed USB"},
    {0x04, u"Container ID"},
    {0x05, u"Platform"},
    {0x06, u"Power Delivery"},
    {0x07, u"Battery Info"},
    {0x08, u"PD Consumer Port"},
    {0x09, u"PD Provider Port"},
    {0x0A, u"SuperSpeedPlus"},
    {0x0B, u"Precision Time Measurement"},
    {0x0C, u"Wireless USB Ext"},
    {0x0D, u"Billboard"},
    {0x0E, u"Authentication"},
    {0x0F, u"Billboard Ex"},
    {0x10, u"Configuration Summary"},
    {0x11, u"FWStatus"},
};

// Printed by printDeviceCapabilityDescriptor before it hands over to a capability's own printer,
// for listed and unlisted types alike. That is why the capability tables below start at offset 3
// or later, and why a new table must not repeat offset 2.
constexpr Row kCapabilityTypeRow = {
    2, Field::Byte, u"0x%02X\tbDevCapabilityType", {.names = kCapabilityTypes}};

// ---- BOS (USB 3.2 §9.6.2) --------------------------------------------------

constexpr Row kBosRows[] = {
    {2, Field::Word, u"0x%04X\twTotalLength\r\n"},
    {4, Field::Byte, u"0x%02X\tbNumDeviceCaps\r\n"},
};

// ---- USB 2.0 Extension (USB 2.0 LPM ECN, USB 3.2 §9.6.2.1) -----------------

constexpr std::u16string_view kUsb2ExtensionBits[] = {
    u"",
    u"Link Power Management (LPM) supported",
    u"BESL and alternate HIRD definitions supported",
    u"Baseline BESL value valid",
    u"Deep BESL value valid",
};

// The BESL values of the USB 2.0 LPM ECN (its BESL errata): the time in us
// that each value stands for.
constexpr std::array<std::uint32_t, 16> kBeslMicroseconds = {
    125, 150, 200, 300, 400, 500, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000,
};

// Reads bytes 3 to 6 without a check of its own; the minimum length 7 in kCapabilities covers
// them.
void printUsb2Extension(ReportWriter& writer, ByteView descriptor) {
    const std::uint32_t attributes = descriptor.u32(3);
    markField(writer, descriptor, 3, 4);
    appendFormat(writer, u"0x%08X\tbmAttributes\r\n", attributes);
    // Bits 15..8 hold the two BESL values, not flags.
    printBitLines(writer, attributes & ~0xFF00u, 32, kUsb2ExtensionBits);
    // D3 and D4 say whether the two BESL fields hold a value, so a field whose flag is clear is
    // not printed. Example: 0x0000641E has both flags set; D11..8 is 4, giving 400 us, and D15..12
    // is 6, giving 1000 us.
    if ((attributes & 0x08u) != 0) {
        // The shift binds tighter than the mask, so this takes D11..8. Four bits give 0 to 15,
        // which keeps the index inside the 16 entries of kBeslMicroseconds.
        const std::uint32_t besl = attributes >> 8 & 0x0Fu;
        appendFormat(writer, u"   Baseline BESL (D11..8): %u   (%u us)\r\n", besl,
                     kBeslMicroseconds[besl]);
    }
    if ((attributes & 0x10u) != 0) {
        const std::uint32_t besl = attributes >> 12 & 0x0Fu;
        appendFormat(writer, u"   Deep BESL (D15..12): %u   (%u us)\r\n", besl,
                     kBeslMicroseconds[besl]);
    }
}

// ---- SuperSpeed USB (USB 3.2 §9.6.2.2) -------------------------------------

constexpr std::u16string_view kSuperSpeedAttributeBits[] = {
    u"",
    u"Latency Tolerance Messages (LTM) capable",
};
// An entry's position is its bit number, so the order matters: D0 is low speed and D3 SuperSpeed.
// A reserved bit between named ones needs an empty entry, as D0 has in the attribute tables above.
constexpr std::u16string_view kSpeedBits[] = {
    u"Low speed (1.5 Mbit/s)",
    u"Full speed (12 Mbit/s)",
    u"High speed (480 Mbit/s)",
    u"SuperSpeed (5 Gbit/s)",
};
// The codes are bit numbers of wSpeedsSupported, so this table and kSpeedBits must stay in step:
// code 1 here and D1 there both mean full speed.
constexpr CodeName kLowestSpeeds[] = {
    {0, u"low speed"},
    {1, u"full speed"},
    {2, u"high speed"},
    {3, u"SuperSpeed"},
};
// A row hook: it adds a remark after the value already printed. Neither the row's format nor the
// hook writes a line end, so a hook that added one would split the row. Here 0 is under 1 us, 1 to
// 10 are upper bounds in microseconds, and 11 upwards is reserved.
void printU1Latency(ReportWriter& writer, ByteView, std::uint32_t value) {
    if (value == 0) {
        writer.ReportText.append(u"   (less than 1 us)");
    } else if (value <= 0x0A) {
        appendFormat(writer, u"   (less than %u us)", value);
    } else if (value > 0x0A) {
        writer.ReportText.append(u"   (reserved)");
    }
}
// Works as printU1Latency does, but for a 16-bit field with a higher limit: 0x07FF prints as less
// than 2047 us, and 0x0800 is the first reserved value.
void printU2Latency(ReportWriter& writer, ByteView, std::uint32_t value) {
    if (value == 0) {
        writer.ReportText.append(u"   (less than 1 us)");
    } else if (value <= 0x07FF) {
        appendFormat(writer, u"   (less than %u us)", value);
    } else {
        writer.ReportText.append(u"   (reserved)");
    }
}
// The last row is a word at offset 8, so the fields end at byte 10, the minimum length given for
// type 0x03 in kCapabilities. A row added past that needs a larger minimum there.
constexpr Row kSuperSpeedRows[] = {
    {3, Field::Byte, u"0x%02X\tbmAttributes", {.bits = kSuperSpeedAttributeBits}},
    {4, Field::Word, u"0x%04X\twSpeedsSupported", {.bits = kSpeedBits}},
    {6, Field::Byte, u"0x%02X\tbFunctionalitySupport", {.names = kLowestSpeeds}},
    {7, Field::Byte, u"0x%02X\tbU1DevExitLat", {.custom = printU1Latency}},
    {8, Field::Word, u"0x%04X\twU2DevExitLat", {.custom = printU2Latency}},
};

// ---- Container ID (USB 3.2 §9.6.2.3) ---------------------------------------

// The UUID is shown as lsusb and the platforms' tools show it: its first
// three groups read little-endian.
constexpr Row kContainerIdRows[] = {
    {3, Field::Byte, u"0x%02X\tbReserved\r\n"},
    {4, Field::Guid, u"%s\tContainerID\r\n"},
};

// ---- Platform (USB 3.2 §9.6.2.4) -------------------------------------------

// WebUSB 1.0, platform capability descriptor: {3408B638-09A9-47A0-8BFD-A0768815B665}.
constexpr std::array<std::uint8_t, 16> kWebUsbUuid = {
    0x38, 0xB6, 0x08, 0x34, 0xA9, 0x09, 0xA0, 0x47, 0x8B, 0xFD, 0xA0, 0x76, 0x88, 0x15, 0xB6, 0x65,
};
// Microsoft OS 2.0 Descriptors, platform capability descriptor:
// {D8DD60DF-4589-4CC7-9CD2-659D9E648A9F}.
constexpr std::array<std::uint8_t, 16> kMsOs20Uuid = {
    0xDF, 0x60, 0xDD, 0xD8, 0x89, 0x45, 0xC7, 0x4C, 0x9C, 0xD2, 0x65, 0x9D, 0x9E, 0x64, 0x8A, 0x9F,
};

// Compares in the order the bytes have in the descriptor, so a UUID constant must be stored that
// way: the group 3408B638 becomes 38 B6 08 34. The field must start at the UUID's first byte and
// hold all 16; the first difference ends the comparison.
bool bytesAre(ByteView field, const std::array<std::uint8_t, 16>& uuid) {
    for (std::size_t i = 0; i < uuid.size(); ++i) {
        if (field.u8(i) != uuid[i]) {
            return false;
        }
    }
    return true;
}

// Indexes the UUID from 0, so the view it gets is that of the field, not of the whole descriptor.
// A UUID that matches neither constant gets no remark, and the row shows the bare value.
void printPlatformName(ReportWriter& writer, ByteView field, std::uint32_t) {
    if (bytesAre(field, kWebUsbUuid)) {
        writer.ReportText.append(u"   (WebUSB)");
    } else if (bytesAre(field, kMsOs20Uuid)) {
        writer.ReportText.append(u"   (Microsoft OS 2.0)");
    }
}

// These rows end at byte 20 (4 + 16), where the capability data begins. What follows depends on
// the UUID, so printPlatform picks the next table after comparing it.
constexpr Row kPlatformRows[] = {
    {3, Field::Byte, u"0x%02X\tbReserved\r\n"},
    {4, Field::Guid, u"%s\tPlatformCapabilityUUID", {.custom = printPlatformName}},
};

// Offsets count from the start of the descriptor, unlike those of kMsOs20SetRows, which count from
// each structure. The last row is byte 23, hence the 24 that printPlatform records as decoded.
constexpr Row kWebUsbRows[] = {
    {20, Field::Word, u"0x%04X\tbcdVersion", {.custom = printReleaseWords}},
    {22, Field::Byte, u"0x%02X\tbVendorCode\r\n"},
    // The index of a URL descriptor (WebUSB 1.0 §4.4), not of a string.
    {23, Field::Byte, u"0x%02X\tiLandingPage\r\n"},
};

// Microsoft OS 2.0 Descriptors, descriptor set information (NTDDI version
// values).
constexpr CodeName kWindowsVersions[] = {
    {0x06030000, u"Windows 8.1"},
    {0x0A000000, u"Windows 10"},
};
// Only 0 has a name. Another code is not an error but a value the device defines for its vendor
// request, so the table cannot name it.
constexpr CodeName kAltEnumCodes[] = {
    {0, u"no alternate enumeration"},
};
// One descriptor set information structure (8 bytes), at its base.
constexpr Row kMsOs20SetRows[] = {
    {0, Field::DoubleWord, u"0x%08X\tdwWindowsVersion", {.names = kWindowsVersions}},
    {4, Field::Word, u"0x%04X\twMSOSDescriptorSetTotalLength\r\n"},
    {6, Field::Byte, u"0x%02X\tbMS_VendorCode\r\n"},
    {7, Field::Byte, u"0x%02X\tbAltEnumCode", {.names = kAltEnumCodes}},
};

// Only the descriptor itself is read: the landing page URL and the
// descriptor set that these fields name would take vendor requests, which
// the program never sends.
bool printPlatform(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printRows(writer, descriptor, kPlatformRows, strings);
    const std::size_t length = descriptor.u8(0);
    const ByteView uuid = descriptor.from(4).first(16);
    // Counts the bytes from the start of the descriptor that have been printed as fields. The 20
    // covers the header, the reserved byte and the UUID; the branches raise it when they recognise
    // the data.
    std::size_t decoded = 20;
    if (bytesAre(uuid, kWebUsbUuid)) {
        printRows(writer, descriptor, kWebUsbRows, strings);
        decoded = 24;
    } else if (bytesAre(uuid, kMsOs20Uuid)) {
        // Descriptor set information structures of 8 bytes each; a cut one
        // ends the block through the view.
        for (std::size_t base = 20; base < length; base += 8) {
            // The base is added to the row offsets, so one table serves every structure. Example:
            // a bLength of 36 prints sets at 20 and 28, and the loop stops when base reaches 36.
            printRows(writer, descriptor, kMsOs20SetRows, strings, base);
        }
        decoded = length;
    }
    // Reports the data that no table explained: with bLength 30, an unknown UUID leaves 10 bytes
    // and WebUSB leaves 6. Testing before subtracting matters because both values are unsigned,
    // and a WebUSB block shorter than 24 bytes would otherwise wrap to a huge count.
    if (length > decoded) {
        appendFormat(writer, u"(%u bytes of capability data, in the hex dump)\r\n",
                     static_cast<std::uint32_t>(length - decoded));
    }
    return true;
}

// ---- SuperSpeedPlus (USB 3.2 §9.6.2.5) -------------------------------------

constexpr CodeName kLaneSpeedExponents[] = {
    {0, u"b/s"},
    {1, u"Kb/s"},
    {2, u"Mb/s"},
    {3, u"Gb/s"},
};
// LP is a two-bit field, so 2 and 3 can occur as well; nameOf turns them into "Reserved".
constexpr CodeName kLinkProtocols[] = {
    {0, u"SuperSpeed"},
    {1, u"SuperSpeedPlus"},
};

// The first entry with the code wins. The fallback lets callers pass any field value without
// checking it against the table first.
std::u16string_view nameOf(std::span<const CodeName> names, std::uint32_t code) {
    for (const CodeName& entry : names) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return u"Reserved";
}

// The attribute at `offset` of the descriptor, the `number`th of the list.
void printSublinkAttribute(ReportWriter& writer, ByteView descriptor, std::size_t offset,
                           std::uint32_t number) {
    // Unpacks D3..0 SSID, D5..4 exponent, D7..6 type, D15..14 protocol and D31..16 mantissa.
    // Example: 0x000A4030 gives SSID 0, exponent 3 (Gb/s), type 0 (symmetric, receive), protocol 1
    // (SuperSpeedPlus) and mantissa 10, which laneSpeedText shows as 10 Gbit/s.
    const std::uint32_t attribute = descriptor.u32(offset);
    const std::uint32_t ssid = attribute & 0x0Fu;
    const std::uint32_t exponent = attribute >> 4 & 0x03u;
    const std::uint32_t type = attribute >> 6 & 0x03u;
    const std::uint32_t protocol = attribute >> 14 & 0x03u;
    const std::uint32_t mantissa = attribute >> 16;
    markField(writer, descriptor, offset, 4);
    appendFormat(writer, u"0x%08X\tbmSublinkSpeedAttr[%u]\r\n", attribute, number);
    appendFormat(writer, u"   Sublink Speed Attribute ID (SSID): %u\r\n", ssid);
    appendFormat(writer, u"   Lane Speed Exponent (LSE): %u   (%s)\r\n", exponent,
                 nameOf(kLaneSpeedExponents, exponent));
    // The type is two independent flags, not a code from 0 to 3: its low bit tells symmetric from
    // asymmetric and its high bit the direction. Type 2 is therefore symmetric, transmit.
    appendFormat(writer, u"   Sublink Type (ST): %s, %s\r\n",
                 (type & 1u) != 0 ? u"asymmetric" : u"symmetric",
                 (type & 2u) != 0 ? u"transmit" : u"receive");
    appendFormat(writer, u"   Link Protocol (LP): %u   (%s)\r\n", protocol,
                 nameOf(kLinkProtocols, protocol));
    appendFormat(writer, u"   Lane Speed Mantissa (LSM): %u   (%s)\r\n", mantissa,
                 laneSpeedText(exponent, mantissa));
}

// The fixed fields end at byte 12, the minimum length in kCapabilities, so they can be read before
// the attribute count is known to fit. A false result means the block is already closed.
bool printSuperSpeedPlus(ReportWriter& writer, ByteView descriptor) {
    markField(writer, descriptor, 3, 1);
    appendFormat(writer, u"0x%02X\tbReserved\r\n", descriptor.u8(3));
    const std::uint32_t attributes = descriptor.u32(4);
    // The field holds the count less one, so 0 means one attribute and the list is never empty.
    // The largest value, 31, means 32 attributes and a descriptor of 140 bytes.
    const std::uint32_t attributeCount = (attributes & 0x1Fu) + 1;
    markField(writer, descriptor, 4, 4);
    appendFormat(writer, u"0x%08X\tbmAttributes\r\n", attributes);
    appendFormat(writer, u"   Sublink Speed Attribute Count (SSAC): %u   (%u attributes)\r\n",
                 attributes & 0x1Fu, attributeCount);
    appendFormat(writer, u"   Sublink Speed ID Count (SSIC): %u   (%u IDs)\r\n",
                 attributes >> 5 & 0x0Fu, (attributes >> 5 & 0x0Fu) + 1);
    const std::uint16_t functionality = descriptor.u16(8);
    markField(writer, descriptor, 8, 2);
    appendFormat(writer, u"0x%04X\twFunctionalitySupport\r\n", functionality);
    appendFormat(writer, u"   Minimum lane speed SSID: %u\r\n", functionality & 0x0Fu);
    appendFormat(writer, u"   Minimum receive lanes: %u\r\n", functionality >> 8 & 0x0Fu);
    appendFormat(writer, u"   Minimum transmit lanes: %u\r\n", functionality >> 12 & 0x0Fu);
    markField(writer, descriptor, 10, 2);
    appendFormat(writer, u"0x%04X\twReserved\r\n", descriptor.u16(10));
    // Checked after the fixed fields are printed, so a wrong count still leaves them readable, and
    // before the loop, so no attribute is read past the end. Example: a count field of 3 means 4
    // attributes and needs 12 + 16 = 28 bytes.
    if (!requireLength(writer, descriptor, 12 + 4 * attributeCount)) {
        return false;
    }
    for (std::uint32_t i = 0; i < attributeCount; ++i) {
        printSublinkAttribute(writer, descriptor, 12 + 4 * i, i);
    }
    return true;
}

// ---- Billboard and Billboard Alternate Mode (Billboard 1.2) ----------------

constexpr CodeName kVconnPowers[] = {
    {0, u"1 W"}, {1, u"1.5 W"}, {2, u"2 W"}, {3, u"3 W"}, {4, u"4 W"}, {5, u"5 W"}, {6, u"6 W"},
};
// Indexed directly by the two-bit state of an alternate mode, so it must keep four entries in this
// order.
constexpr std::u16string_view kConfiguredStates[] = {
    u"unspecified error",
    u"configuration not attempted or exited",
    u"configuration attempted but unsuccessful",
    u"configuration successful",
};

// D15 is tested first because it overrides the power code: 0x8002 prints that no VCONN power is
// required, not 2 W. Otherwise D2..0 choose the power, and 7 has no entry and prints as
// "Reserved".
void printVconnPower(ReportWriter& writer, ByteView, std::uint32_t value) {
    if ((value & 0x8000u) != 0) {
        writer.ReportText.append(u"   (VCONN power not required)");
        return;
    }
    appendFormat(writer, u"   (%s)", nameOf(kVconnPowers, value & 0x07u));
}

// Covers bytes 3 to 7. The 32 bytes of bmConfigured come next and are printed by hand, so the
// fields after them sit in kBillboardTailRows and the report keeps the order of the descriptor.
constexpr Row kBillboardRows[] = {
    {3, Field::StringIndex, u"0x%02X\tiAdditionalInfoURL"},
    {4, Field::Byte, u"0x%02X\tbNumberOfAlternateModes\r\n"},
    {5, Field::Byte, u"0x%02X\tbPreferredAlternateMode\r\n"},
    {6, Field::Word, u"0x%04X\tVCONNPower", {.custom = printVconnPower}},
};
constexpr Row kBillboardTailRows[] = {
    {40, Field::Word, u"0x%04X\tbcdVersion", {.custom = printReleaseWords}},
    {42, Field::Byte, u"0x%02X\tbAdditionalFailureInfo\r\n"},
    {43, Field::Byte, u"0x%02X\tbReserved\r\n"},
};

bool printBillboard(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printRows(writer, descriptor, kBillboardRows, strings);
    // bmConfigured: 32 bytes, most significant first as every bitmap row.
    markField(writer, descriptor, 8, 32);
    writer.ReportText.append(u"0x");
    // The test decrements before the body runs, so i goes from 31 down to 0 and byte 39 is printed
    // first. A plain i >= 0 test would never end, since std::size_t has no negative values.
    for (std::size_t i = 32; i-- > 0;) {
        appendFormat(writer, u"%02X", descriptor.u8(8 + i));
    }
    writer.ReportText.append(u"\tbmConfigured\r\n");
    const std::uint32_t modes = descriptor.u8(4);
    printRows(writer, descriptor, kBillboardTailRows, strings);
    // Each mode takes 4 bytes after the 44 fixed ones, so 2 modes need 52. As bLength is one byte,
    // at most 52 modes can fit (44 + 208 = 252), which also keeps the state lookup below within
    // the 32-byte bitmap. Zero modes pass and print no entries.
    if (!requireLength(writer, descriptor, 44 + 4 * modes)) {
        return false;
    }
    for (std::uint32_t i = 0; i < modes; ++i) {
        const std::size_t at = 44 + 4 * i;
        markField(writer, descriptor, at, 2);
        appendFormat(writer, u"0x%04X\twSVID[%u]\r\n", descriptor.u16(at), i);
        markField(writer, descriptor, at + 2, 1);
        appendFormat(writer, u"0x%02X\tbAlternateMode[%u]\r\n", descriptor.u8(at + 2), i);
        markField(writer, descriptor, at + 3, 1);
        appendFormat(writer, u"0x%02X\tiAlternateModeString[%u]", descriptor.u8(at + 3), i);
        // The string's annotation belongs on the row just written, so that row's format has no
        // line end and the line end is appended afterwards.
        printStringAnnotation(writer, strings, descriptor.u8(at + 3));
        writer.ReportText.append(u"\r\n");
        // bmConfigured: two bits per alternate mode, mode 0 in D1..0.
        const std::uint32_t state = descriptor.u8(8 + i / 4) >> (2 * (i % 4)) & 0x03u;
        // The state comes from the bitmap at offset 8, not from the mode's own 4 bytes. Example:
        // mode 5 is in byte 8 + 5 / 4 = 9, shifted right by 2 * (5 % 4) = 2; a byte of 0x0C there
        // gives state 3, configuration successful.
        appendFormat(writer, u"   Alternate mode %u: %s\r\n", i, kConfiguredStates[state]);
    }
    return true;
}

constexpr Row kBillboardAltModeRows[] = {
    {3, Field::Byte, u"0x%02X\tbIndex\r\n"},
    {4, Field::DoubleWord, u"0x%08X\tdwAlternateModeVdo\r\n"},
};

// ---- Configuration Summary (USB 3.2 §9.6.2.7) ------------------------------

constexpr Row kConfigurationSummaryRows[] = {
    {3, Field::Word, u"0x%04X\tbcdVersion", {.custom = printReleaseWords}},
    {5, Field::Byte, u"0x%02X\tbClass\r\n"},
    {6, Field::Byte, u"0x%02X\tbSubClass\r\n"},
    {7, Field::Byte, u"0x%02X\tbProtocol\r\n"},
    {8, Field::Byte, u"0x%02X\tbConfigurationCount\r\n"},
};

// Prints the fixed fields, then the list of configuration indexes whose length byte 8 gives. With
// a count of 3 the descriptor must have 9 + 3 = 12 bytes; with 0 the list is empty and 9 are
// enough.
bool printConfigurationSummary(ReportWriter& writer, ByteView descriptor,
                               const StringList& strings) {
    printRows(writer, descriptor, kConfigurationSummaryRows, strings);
    const std::size_t count = descriptor.u8(8);
    if (!requireLength(writer, descriptor, 9 + count)) {
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        markField(writer, descriptor, 9 + i, 1);
        appendFormat(writer, u"0x%02X\tbConfigurationIndex[%u]\r\n", descriptor.u8(9 + i),
                     static_cast<std::uint32_t>(i));
    }
    return true;
}

// One capability type: its title, the least bLength its fixed fields need
// and how the fields after bDevCapabilityType are printed: false when a
// count beyond bLength has already closed the block with its error.
struct Capability {
    // Compared with byte 2 of the descriptor, bDevCapabilityType.
    std::uint8_t type;
    std::u16string_view title;
    // Checked by printBlockOpening before print is called, so print may read the fixed fields
    // freely. Parts whose length depends on a count are left to print to check.
    std::size_t minLength;
    // A plain function pointer keeps the table constexpr. The lambdas in kCapabilities convert to
    // it because they capture nothing.
    bool (*print)(ReportWriter&, ByteView, const StringList&);
};

// Makes a function of the type Capability::print needs out of a row table, with the table fixed as
// a template argument. It suits capabilities without a counted list: nothing can fail after the
// minimum length, so it returns true.
template <const auto& kRows>
bool printTableRows(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printRows(writer, descriptor, kRows, strings);
    return true;
}

// The types whose fields are decoded. A type named in kCapabilityTypes but absent here, such as
// 0x0E, still gets its name in the report, through the generic branch of
// printDeviceCapabilityDescriptor. Type 0x0B has no fields after its type byte, so its printer
// adds nothing.
constexpr Capability kCapabilities[] = {
    {0x02, u"USB 2.0 Extension Device Capability Descriptor:\r\n", 7,
     [](ReportWriter& w, ByteView d, const StringList&) {
         printUsb2Extension(w, d);
         return true;
     }},
    {0x03, u"SuperSpeed USB Device Capability Descriptor:\r\n", 10,
     printTableRows<kSuperSpeedRows>},
    {0x04, u"Container ID Device Capability Descriptor:\r\n", 20, printTableRows<kContainerIdRows>},
    {0x05, u"Platform Device Capability Descriptor:\r\n", 20, printPlatform},
    {0x0A, u"SuperSpeedPlus USB Device Capability Descriptor:\r\n", 12,
     [](ReportWriter& w, ByteView d, const StringList&) { return printSuperSpeedPlus(w, d); }},
    {0x0B, u"Precision Time Measurement Device Capability Descriptor:\r\n", 3,
     [](ReportWriter&, ByteView, const StringList&) { return true; }},
    {0x0D, u"Billboard Device Capability Descriptor:\r\n", 44, printBillboard},
    {0x0F, u"Billboard Alternate Mode Device Capability Descriptor:\r\n", 8,
     printTableRows<kBillboardAltModeRows>},
    {0x10, u"Configuration Summary Device Capability Descriptor:\r\n", 9,
     printConfigurationSummary},
};

}  // namespace

// The minimum of 5 is the two header bytes plus the word and the byte of kBosRows. No row holds a
// string index, so an empty string list is passed.
void printBosDescriptor(ReportWriter& writer, ByteView descriptor) {
    printTableBlock(writer, descriptor, {}, u"BOS Descriptor:\r\n", Header::Standard, 5, kBosRows);
}

void printDeviceCapabilityDescriptor(ReportWriter& writer, ByteView descriptor,
                                     const StringList& strings) {
    const Capability* capability = nullptr;
    // Byte 2 may be read only if the block has it. A shorter block leaves capability null and goes
    // to the generic branch, whose opening asks for the same 3 bytes.
    if (descriptor.size() >= 3) {
        for (const Capability& entry : kCapabilities) {
            if (entry.type == descriptor.u8(2)) {
                capability = &entry;
                break;
            }
        }
    }
    if (capability == nullptr) {
        // Any other type: its header rows and its bytes in the hex dump.
        if (!printBlockOpening(writer, descriptor, u"Device Capability Descriptor:\r\n",
                               Header::Standard, 3)) {
            return;
        }
        printRow(writer, descriptor, kCapabilityTypeRow, strings);
        printErrorClose(writer, descriptor);
        return;
    }
    // The title and minimum length come from the matched entry. When the opening returns false,
    // nothing more may be added to the block, so the function leaves before the type row.
    if (!printBlockOpening(writer, descriptor, capability->title, Header::Standard,
                           capability->minLength)) {
        return;
    }
    printRow(writer, descriptor, kCapabilityTypeRow, strings);
    // The normal close is written only on true. On false, requireLength has already ended the
    // block with its error, and a second close would follow it.
    if (capability->print(writer, descriptor, strings)) {
        printNormalClose(writer, descriptor);
    }
}

// Scales the mantissa to bits per second, then splits that into whole gigabits and a nine-digit
// remainder. Integers keep the result exact. Example: exponent 2 and mantissa 2500 give
// 2500000000, printed as 2.5 Gbit/s.
std::u16string laneSpeedText(std::uint32_t exponent, std::uint32_t mantissa) {
    std::uint64_t bits = mantissa;
    // The mask limits this to three multiplications. Even a full 32-bit mantissa times 1000000000
    // fits in 64 bits, and the whole part then fits the 32-bit argument of formatText.
    for (std::uint32_t i = 0; i < (exponent & 0x03u); ++i) {
        bits *= 1000;
    }
    constexpr std::uint64_t kGiga = 1000000000;
    std::u16string text = formatText(u"%u", static_cast<std::uint32_t>(bits / kGiga));
    std::uint64_t fraction = bits % kGiga;
    if (fraction != 0) {
        // Filled from the last digit backwards so that leading zeros survive: 50 Mb/s leaves
        // 50000000, which becomes 050000000 and, once trimmed, 0.05 Gbit/s. Without the padding it
        // would read as 0.5.
        std::u16string digits(9, u'0');
        for (std::size_t i = 9; i-- > 0; fraction /= 10) {
            digits[i] = static_cast<char16_t>(u'0' + fraction % 10);
        }
        // Stops before the string is empty, because a nonzero fraction has at least one nonzero
        // digit.
        while (digits.back() == u'0') {
            digits.pop_back();
        }
        text += u'.';
        text += digits;
    }
    text += u" Gbit/s";
    return text;
}

}  // namespace kavrolen
