// SPDX-License-Identifier: Apache-2.0
// Standard descriptors outside the configuration's usual run of interfaces and
// endpoints, each a plain run of fields.
#include "report/extended_standard_descriptors.h"

#include "report/field_rows.h"

namespace kavrolen {

using namespace rows;

namespace {

// USB OTG and EH 2.0, Table 6-1 (OTG descriptor; bcdOTG from release 2.0 on).
constexpr std::u16string_view kOtgAttributeBits[] = {
    u"SRP support",
    u"HNP support",
    u"ADP support",
    u"RSP support",
};
constexpr Row kOtgRows[] = {
    {2, Field::Byte, u"0x%02X\tbmAttributes", {.bits = kOtgAttributeBits}},
};
constexpr Row kOtg20Row = {3, Field::Word, u"0x%04X\tbcdOTG", {.custom = printReleaseWords}};

// EHCI 1.0, Appendix C (debug descriptor of a debug device).
constexpr Row kDebugRows[] = {
    {2, Field::Byte, u"0x%02X\tbDebugInEndpoint\r\n"},
    {3, Field::Byte, u"0x%02X\tbDebugOutEndpoint\r\n"},
};

// USB Interface Power Management 1.0, interface power descriptor; the
// transition times count in units of 100 microseconds.
constexpr std::u16string_view kTransitionUnit = u"   (%u x 100 us)";
constexpr Row kInterfacePowerRows[] = {
    {2, Field::Byte, u"0x%02X\tbmCapabilitiesFlags\r\n"},
    {3, Field::Byte, u"0x%02X\tbBusPowerSavingD1\r\n"},
    {4, Field::Byte, u"0x%02X\tbSelfPowerSavingD1\r\n"},
    {5, Field::Byte, u"0x%02X\tbBusPowerSavingD2\r\n"},
    {6, Field::Byte, u"0x%02X\tbSelfPowerSavingD2\r\n"},
    {7, Field::Byte, u"0x%02X\tbBusPowerSavingD3\r\n"},
    {8, Field::Byte, u"0x%02X\tbSelfPowerSavingD3\r\n"},
    {9, Field::Word, u"0x%04X\tTransitionTimeFromD1", {.unit = kTransitionUnit}},
    {11, Field::Word, u"0x%04X\tTransitionTimeFromD2", {.unit = kTransitionUnit}},
    {13, Field::Word, u"0x%04X\tTransitionTimeFromD3", {.unit = kTransitionUnit}},
};

// Wireless USB 1.0, §7.4.2 (security descriptor) and §7.4.2.1 (encryption
// type descriptor).
constexpr Row kSecurityRows[] = {
    {2, Field::Word, u"0x%04X\twTotalLength\r\n"},
    {4, Field::Byte, u"0x%02X\tbNumEncryptionTypes\r\n"},
};
constexpr CodeName kEncryptionTypes[] = {
    {0, u"UNSECURE"},
    {1, u"WIRED"},
    {2, u"CCM_1"},
    {3, u"RSA_1"},
};
constexpr Row kEncryptionTypeRows[] = {
    {2, Field::Byte, u"0x%02X\tbEncryptionType", {.names = kEncryptionTypes}},
    {3, Field::Byte, u"0x%02X\tbEncryptionValue\r\n"},
    {4, Field::Byte, u"0x%02X\tbAuthKeyIndex\r\n"},
};

// USB 3.2, §9.6.8 (SuperSpeedPlus isochronous endpoint companion).
constexpr Row kSspIsochronousCompanionRows[] = {
    {2, Field::Word, u"0x%04X\twReserved\r\n"},
    {4, Field::DoubleWord, u"0x%08X\tdwBytesPerInterval", {.unit = u"   (%u Bytes)"}},
};

void printOtgDescriptor(ReportWriter& writer, ByteView descriptor) {
    if (!printBlockOpening(writer, descriptor, u"OTG Descriptor:\r\n", Header::Standard, 3)) {
        return;
    }
    printRows(writer, descriptor, kOtgRows, {});
    // The 3-byte form of OTG 1.x has no release.
    if (descriptor.u8(0) >= 5) {
        printRow(writer, descriptor, kOtg20Row, {});
    }
    printNormalClose(writer, descriptor);
}

}  // namespace

bool isExtendedStandardType(std::uint8_t type) {
    switch (type) {
        case 0x08:
        case 0x09:
        case 0x0A:
        case 0x0C:
        case 0x0E:
        case 0x31:
            return true;
        default:
            return false;
    }
}

void printExtendedStandardDescriptor(ReportWriter& writer, ByteView descriptor) {
    switch (descriptor.u8(1)) {
        case 0x08:
            printTableBlock(writer, descriptor, {}, u"Interface Power Descriptor:\r\n",
                            Header::Standard, 15, kInterfacePowerRows);
            return;
        case 0x09:
            printOtgDescriptor(writer, descriptor);
            return;
        case 0x0A:
            printTableBlock(writer, descriptor, {}, u"Debug Descriptor:\r\n", Header::Standard, 4,
                            kDebugRows);
            return;
        case 0x0C:
            printTableBlock(writer, descriptor, {}, u"Security Descriptor:\r\n", Header::Standard,
                            5, kSecurityRows);
            return;
        case 0x0E:
            printTableBlock(writer, descriptor, {}, u"Encryption Type Descriptor:\r\n",
                            Header::Standard, 5, kEncryptionTypeRows);
            return;
        case 0x31:
            printTableBlock(writer, descriptor, {},
                            u"SuperSpeedPlus Isochronous Endpoint Companion Descriptor:\r\n",
                            Header::Standard, 8, kSspIsochronousCompanionRows);
            return;
        default:
            printUnknownDescriptor(writer, descriptor);
            return;
    }
}

}  // namespace kavrolen
