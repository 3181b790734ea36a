// SPDX-License-Identifier: Apache-2.0
// Rules of the device as a whole: the device descriptor, the device
// qualifier, the BOS descriptor set, the string descriptors and raw input that
// belongs to no buffer.
#include <algorithm>
#include <array>
#include <set>

#include "checker/rule_context.h"

namespace kavrolen::check {
namespace {

constexpr std::size_t kDeviceSize = 18;
constexpr std::size_t kQualifierSize = 10;
constexpr std::size_t kBosSize = 5;

// A descriptor that stands alone in its buffer (device, qualifier): its
// bLength against the bytes held and against its size. False when its fields
// cannot be read.
bool lengthFits(FindingSink& sink, const CheckedBuffer& buffer, std::size_t size,
                const char* what) {
    const ByteView d = buffer.bytes;
    const std::size_t length = d.u8(0);
    if (length > d.size()) {
        sink.add(Rule::DescriptorLength, buffer, 0, 0,
                 format("bLength 0x%02zX of the %s is more than the %zu bytes left", length, what,
                        d.size()));
        return false;
    }
    if (length < size) {
        sink.add(Rule::DescriptorMinimumLength, buffer, 0, 0,
                 format("bLength 0x%02zX of the %s is less than its %zu bytes", length, what, size),
                 "USB 2.0 §9.6.1");
        return false;
    }
    if (length > size) {
        sink.add(
            Rule::DescriptorExtendedLength, buffer, 0, 0,
            format("bLength 0x%02zX of the %s is more than its %zu bytes", length, what, size));
    }
    return true;
}

// bMaxPacketSize0 allowed at a speed (a SuperSpeed device gives 2 to the power
// of the field).
bool packetSize0Allowed(UsbSpeed speed, unsigned value) {
    switch (speed) {
        case UsbSpeed::Low:
            return value == 8;
        case UsbSpeed::Full:
            return value == 8 || value == 16 || value == 32 || value == 64;
        case UsbSpeed::High:
            return value == 64;
        case UsbSpeed::Super:
        case UsbSpeed::SuperPlus:
            return value == 9;
    }
    return false;
}

const char* packetSize0Text(UsbSpeed speed) {
    switch (speed) {
        case UsbSpeed::Low:
            return "8 at low speed";
        case UsbSpeed::Full:
            return "8, 16, 32 or 64 at full speed";
        case UsbSpeed::High:
            return "64 at high speed";
        case UsbSpeed::Super:
            return "9 (512 bytes) at SuperSpeed";
        case UsbSpeed::SuperPlus:
            return "9 (512 bytes) at SuperSpeedPlus";
    }
    return "";
}

// The speeds of `speeds` that accept bMaxPacketSize0 `value`; a finding when
// none does.
SpeedSet checkPacketSize0(FindingSink& sink, const CheckedBuffer& buffer, SpeedSet speeds,
                          unsigned value, const char* what) {
    SpeedSet accepted = 0;
    std::string allowed;
    for (unsigned i = 0; i < 5; ++i) {
        const auto speed = static_cast<UsbSpeed>(i);
        if (!hasSpeed(speeds, speed)) {
            continue;
        }
        if (packetSize0Allowed(speed, value)) {
            accepted |= speedBit(speed);
        }
        allowed += allowed.empty() ? "" : "; ";
        allowed += packetSize0Text(speed);
    }
    if (accepted == 0 && speeds != 0) {
        sink.add(
            Rule::DeviceMaxPacketSize0, buffer, 0, 7,
            format("bMaxPacketSize0 of the %s is %u; allowed: %s", what, value, allowed.c_str()),
            onlySuperSpeeds(speeds) ? "USB 3.2 §9.6.1" : "USB 2.0 §5.5.3");
    }
    return accepted;
}

std::uint16_t requiredBcdUsb(UsbSpeed speed) {
    switch (speed) {
        case UsbSpeed::High:
            return 0x0200;
        case UsbSpeed::Super:
            return 0x0300;
        case UsbSpeed::SuperPlus:
            return 0x0310;
        default:
            return 0x0100;
    }
}

}  // namespace

void checkDevice(CheckState& state) {
    const DescriptorSet& set = state.set;
    if (set.deviceUnread) {
        CheckedBuffer none;
        none.kind = BufferKind::Device;
        state.sink.addForBuffer(Rule::DeviceUnread, none,
                                "the device descriptor could not be read: nothing was checked");
        return;
    }
    if (!set.device) {
        return;
    }
    const CheckedBuffer& buffer = *set.device;
    if (!lengthFits(state.sink, buffer, kDeviceSize, "device descriptor")) {
        return;
    }
    const ByteView d = buffer.bytes;
    state.haveDevice = true;
    state.bcdUsb = d.u16(2);
    state.deviceClass = d.u8(4);
    state.deviceSubClass = d.u8(5);
    state.deviceProtocol = d.u8(6);

    SpeedSet speeds = set.speeds;
    if (!set.speedKnown) {
        speeds &= speedsForBcdUsb(state.bcdUsb);
    } else {
        bool fits = false;
        UsbSpeed needing = UsbSpeed::Low;
        for (unsigned i = 0; i < 5; ++i) {
            const auto speed = static_cast<UsbSpeed>(i);
            if (hasSpeed(speeds, speed)) {
                fits = fits || state.bcdUsb >= requiredBcdUsb(speed);
                needing = speed;
            }
        }
        if (!fits) {
            state.sink.add(
                Rule::DeviceBcdUsb, buffer, 0, 2,
                format("bcdUSB is 0x%04X; a device running at %s has at least 0x%04X", state.bcdUsb,
                       std::string(speedName(needing)).c_str(), requiredBcdUsb(needing)),
                onlySuperSpeeds(speeds) ? "USB 3.2 §9.6.1" : "USB 2.0 §9.6.1");
        }
    }
    const SpeedSet accepted =
        checkPacketSize0(state.sink, buffer, speeds, d.u8(7), "device descriptor");
    state.deviceSpeeds = accepted != 0 ? accepted : speeds;

    const unsigned configurations = d.u8(17);
    if (configurations == 0) {
        state.sink.add(Rule::DeviceNumConfigurations, buffer, 0, 17,
                       "bNumConfigurations is 0; a device has at least one configuration");
    } else if (configurations > 8) {
        state.sink.add(
            Rule::DeviceTooManyConfigurations, buffer, 0, 17,
            format("bNumConfigurations is %u; Linux reads only the first 8", configurations));
    }
}

void checkQualifier(CheckState& state) {
    const DescriptorSet& set = state.set;
    if (set.qualifierFailed == kAccessDenied && set.device) {
        CheckedBuffer unread;
        unread.kind = BufferKind::Qualifier;
        addNotChecked(state, unread, "the device qualifier and the other speed configurations");
    } else if (set.qualifierFailed && set.device) {
        state.sink.addForBuffer(
            Rule::QualifierMissing, *set.device,
            format("the device runs at high speed but has no device qualifier (the request "
                   "failed with error 0x%08X)",
                   *set.qualifierFailed));
    }
    if (set.qualifier) {
        const CheckedBuffer& buffer = *set.qualifier;
        if (lengthFits(state.sink, buffer, kQualifierSize, "device qualifier")) {
            const ByteView q = buffer.bytes;
            const std::uint16_t bcdUsb = q.u16(2);
            if (q.u8(1) != 0x06) {
                state.sink.add(
                    Rule::QualifierFields, buffer, 0, 1,
                    format("bDescriptorType of the device qualifier is 0x%02X, not 0x06", q.u8(1)));
            }
            if (q.u8(9) != 0) {
                state.sink.add(
                    Rule::QualifierFields, buffer, 0, 9,
                    format("bReserved of the device qualifier is 0x%02X; it is 0", q.u8(9)));
            }
            if (state.haveDevice) {
                if (state.bcdUsb < 0x0200) {
                    state.sink.add(Rule::QualifierUnexpected, buffer, 0, std::nullopt,
                                   format("a device qualifier for a device whose bcdUSB is 0x%04X",
                                          state.bcdUsb));
                } else if (bcdUsb != state.bcdUsb) {
                    state.sink.add(Rule::QualifierConsistency, buffer, 0, 2,
                                   format("bcdUSB of the device qualifier is 0x%04X, of the device "
                                          "descriptor 0x%04X",
                                          bcdUsb, state.bcdUsb));
                }
            }
            (void)checkPacketSize0(state.sink, buffer, otherSpeeds(state.deviceSpeeds), q.u8(7),
                                   "device qualifier (for the other speed)");
            const std::size_t held = static_cast<std::size_t>(std::count_if(
                set.configurations.begin(), set.configurations.end(), [](const CheckedBuffer& b) {
                    return b.kind == BufferKind::OtherSpeedConfiguration;
                }));
            if (held > 0 && held != q.u8(8)) {
                state.sink.add(Rule::QualifierConsistency, buffer, 0, 8,
                               format("bNumConfigurations of the device qualifier is %u, but %zu "
                                      "other speed configuration(s) are held",
                                      q.u8(8), held));
            }
        }
    }
    if (state.haveDevice && state.bcdUsb < 0x0200) {
        for (const CheckedBuffer& buffer : set.configurations) {
            if (buffer.kind == BufferKind::OtherSpeedConfiguration) {
                state.sink.add(Rule::OtherSpeedUnexpected, buffer, 0, std::nullopt,
                               format("an other speed configuration for a device whose bcdUSB is "
                                      "0x%04X (it has no device qualifier)",
                                      state.bcdUsb));
                break;
            }
        }
    }
}

void checkBos(CheckState& state) {
    const DescriptorSet& set = state.set;
    FindingSink& sink = state.sink;
    if (!set.bos) {
        if (set.bosNoAccess && set.device) {
            CheckedBuffer unread;
            unread.kind = BufferKind::Bos;
            addNotChecked(state, unread, "the BOS descriptor set");
        }
        if (set.bosRead && state.haveDevice && state.bcdUsb >= 0x0201) {
            sink.add(
                Rule::BosMissing, *set.device, 0, 2,
                format(
                    "bcdUSB is 0x%04X, but the device has no BOS descriptor%s", state.bcdUsb,
                    set.bosFailed
                        ? format(" (the request failed with error 0x%08X)", *set.bosFailed).c_str()
                        : ""));
        }
        return;
    }
    const CheckedBuffer& buffer = *set.bos;
    const ByteView b = buffer.bytes;
    if (b.size() < 2) {
        return;
    }
    const std::size_t length = b.u8(0);
    if (length > b.size()) {
        sink.add(Rule::DescriptorLength, buffer, 0, 0,
                 format("bLength 0x%02zX of the BOS descriptor is more than the %zu bytes left",
                        length, b.size()));
        return;
    }
    if (length < kBosSize) {
        sink.add(Rule::DescriptorMinimumLength, buffer, 0, 0,
                 format("bLength 0x%02zX of the BOS descriptor is less than its 5 bytes", length),
                 "USB 3.2 §9.6.2");
        return;
    }
    if (state.haveDevice && state.bcdUsb < 0x0201) {
        sink.add(Rule::BosUnexpected, buffer, 0, std::nullopt,
                 format("a BOS descriptor for a device whose bcdUSB is 0x%04X: hosts ask for it "
                        "only from 0x0201 on",
                        state.bcdUsb));
    }
    const std::size_t total = b.u16(2);
    const unsigned declared = b.u8(4);
    if (total < length) {
        sink.add(Rule::BosTotalLength, buffer, 0, 2,
                 format("wTotalLength %zu of the BOS descriptor is less than its bLength %zu",
                        total, length));
    } else if (total > b.size()) {
        sink.add(Rule::BosTotalLength, buffer, 0, 2,
                 format("wTotalLength of the BOS descriptor is %zu, but only %zu bytes are held",
                        total, b.size()));
    }

    std::size_t count = 0;
    std::set<unsigned> capabilities;
    std::size_t p = length;
    const std::size_t end = b.size();
    while (p < end) {
        const std::size_t left = end - p;
        if (left < 2) {
            sink.add(Rule::DescriptorLength, buffer, p, std::nullopt,
                     format("%zu byte after the last device capability", left));
            break;
        }
        const std::size_t capLength = b.u8(p);
        if (capLength < 2 || capLength > left) {
            sink.add(
                Rule::DescriptorLength, buffer, p, 0,
                format("bLength 0x%02zX of a device capability (%zu bytes left)", capLength, left));
            break;
        }
        ++count;
        const std::uint8_t type = b.u8(p + 1);
        if (type != 0x10) {
            sink.add(Rule::BosCapability, buffer, p, 1,
                     format("bDescriptorType 0x%02X in the BOS set is not a device capability "
                            "(0x10)",
                            type));
        } else if (capLength < 3) {
            sink.add(Rule::BosCapability, buffer, p, 0,
                     format("bLength %zu of a device capability leaves no room for its type",
                            capLength));
        } else {
            const unsigned capType = b.u8(p + 2);
            std::size_t minimum = 3;
            const char* name = "device";
            switch (capType) {
                case 0x01:
                    minimum = 11;
                    name = "Wireless USB";
                    break;
                case 0x02:
                    minimum = 7;
                    name = "USB 2.0 extension";
                    break;
                case 0x03:
                    minimum = 10;
                    name = "SuperSpeed USB";
                    break;
                case 0x04:
                    minimum = 20;
                    name = "container ID";
                    break;
                case 0x0A:
                    minimum = 12;
                    name = "SuperSpeedPlus USB";
                    if (capLength >= 12) {
                        // One sublink speed attribute more than the count field says.
                        minimum = 12 + 4 * ((b.u32(p + 4) & 0x1Fu) + 1);
                    }
                    break;
                case 0x0B:
                    minimum = 3;
                    name = "precision time measurement";
                    break;
                default:
                    break;
            }
            if (capLength < minimum) {
                sink.add(Rule::BosCapability, buffer, p, 0,
                         format("bLength %zu of the %s capability is less than its %zu bytes",
                                capLength, name, minimum));
            } else {
                capabilities.insert(capType);
            }
        }
        p += capLength;
    }
    if (count != declared) {
        sink.add(
            Rule::BosCapabilityCount, buffer, 0, 4,
            format("bNumDeviceCaps is %u, but %zu device capabilities follow", declared, count));
    }
    if (onlySuperSpeeds(state.deviceSpeeds)) {
        if (capabilities.count(0x02) == 0) {
            sink.add(Rule::BosRequiredCapability, buffer, 0, std::nullopt,
                     "a SuperSpeed device without the USB 2.0 extension capability");
        }
        if (capabilities.count(0x03) == 0) {
            sink.add(Rule::BosRequiredCapability, buffer, 0, std::nullopt,
                     "a SuperSpeed device without the SuperSpeed USB device capability");
        }
        if (state.deviceSpeeds == speedBit(UsbSpeed::SuperPlus) && capabilities.count(0x0A) == 0) {
            sink.add(Rule::BosRequiredCapability, buffer, 0, std::nullopt,
                     "a SuperSpeedPlus device without the SuperSpeedPlus USB device capability");
        }
    }
}

namespace {

struct NamedString {
    const CheckedBuffer* buffer;
    std::size_t position;
    std::size_t field;
    unsigned index;
    const char* name;
};

// The string index fields that a host follows, as the string scan reads them:
// the device's three and one of every configuration, interface and interface
// association descriptor of standard size.
std::vector<NamedString> namedStrings(const DescriptorSet& set) {
    std::vector<NamedString> named;
    if (set.device && set.device->bytes.size() >= kDeviceSize && set.device->bytes.u8(0) == 18) {
        const ByteView d = set.device->bytes;
        const std::array<std::pair<std::size_t, const char*>, 3> fields = {
            {{14, "iManufacturer"}, {15, "iProduct"}, {16, "iSerialNumber"}}};
        for (const auto& [field, name] : fields) {
            if (d.u8(field) != 0) {
                named.push_back({&*set.device, 0, field, d.u8(field), name});
            }
        }
    }
    for (const CheckedBuffer& buffer : set.configurations) {
        if (!buffer.stringsFollowed || buffer.failedStatus) {
            continue;
        }
        const ByteView c = buffer.bytes;
        for (std::size_t p = 0; p + 2 < c.size() && p + c.u8(p) <= c.size() && c.u8(p) >= 2;
             p += c.u8(p)) {
            const unsigned length = c.u8(p);
            const unsigned type = c.u8(p + 1);
            std::size_t field = 0;
            const char* name = nullptr;
            if ((type == 0x02 || type == 0x07) && length == 9) {
                field = 6;
                name = "iConfiguration";
            } else if (type == 0x04 && length == 9) {
                field = 8;
                name = "iInterface";
            } else if (type == 0x0B && length == 8) {
                field = 7;
                name = "iFunction";
            }
            if (name != nullptr && c.u8(p + field) != 0) {
                named.push_back({&buffer, p, field, c.u8(p + field), name});
            }
        }
    }
    return named;
}

}  // namespace

void checkStrings(CheckState& state) {
    const DescriptorSet& set = state.set;
    CheckedBuffer stringsBuffer;
    stringsBuffer.kind = BufferKind::Strings;
    if (!set.strings) {
        if (!set.stringsNoAccess.empty()) {
            addNotChecked(state, stringsBuffer, "the strings");
        }
        return;
    }
    FindingSink& sink = state.sink;
    const std::vector<CheckedString>& strings = *set.strings;
    const CheckedString* zero = nullptr;
    for (const CheckedString& s : strings) {
        if (s.index == 0 && zero == nullptr) {
            zero = &s;
        }
    }
    bool languagesUsable = false;
    if (zero != nullptr && zero->hasText) {
        const std::optional<std::size_t> at = zero->offset;
        if (zero->bDescriptorType != 0x03) {
            sink.add(
                Rule::StringLength, stringsBuffer, at, 1,
                format("string descriptor 0 has type 0x%02X, not 0x03", zero->bDescriptorType));
        }
        if (zero->bLength % 2 != 0) {
            sink.add(Rule::StringLanguageList, stringsBuffer, at, 0,
                     format("bLength %u of string descriptor 0 is odd: its language IDs are 16 "
                            "bits each",
                            zero->bLength));
        }
        if (zero->bLength < 4 || zero->units.empty()) {
            sink.add(
                Rule::StringLanguageList, stringsBuffer, at, 0,
                format("string descriptor 0 (bLength %u) lists no language ID", zero->bLength));
        } else {
            languagesUsable = true;
            for (std::size_t i = 0; i < zero->units.size() && 2 + 2 * i + 1 < zero->bLength; ++i) {
                if (zero->units[i] == 0) {
                    sink.add(Rule::StringLanguageList, stringsBuffer, at, 2 + 2 * i,
                             format("language ID %zu of string descriptor 0 is 0x0000, which "
                                    "names no language",
                                    i + 1));
                }
            }
        }
    }
    // Answers the string request refused by their length: the device has the
    // string, but what it sends cannot be one.
    auto shortAnswer = [&](std::uint8_t index) {
        return std::any_of(set.shortStrings.begin(), set.shortStrings.end(),
                           [&](const ShortStringAnswer& a) { return a.index == index; });
    };
    for (const ShortStringAnswer& a : set.shortStrings) {
        const std::string which =
            a.index == 0 ? std::string("string descriptor 0 (the language list)")
                         : format("string %u (language 0x%04X)", a.index, a.languageId);
        sink.add(Rule::StringLength, stringsBuffer, std::nullopt, 0,
                 format("%s has bLength %u (type 0x%02X): a string descriptor's bLength is even "
                        "and at least 2",
                        which.c_str(), a.bLength, a.bDescriptorType));
    }
    for (const CheckedString& s : strings) {
        if (&s == zero || !s.hasText) {
            continue;
        }
        if (s.bDescriptorType != 0x03) {
            sink.add(Rule::StringLength, stringsBuffer, s.offset, 1,
                     format("string %u (language 0x%04X) has type 0x%02X, not 0x03", s.index,
                            s.languageId, s.bDescriptorType));
        } else if (s.bLength % 2 != 0) {
            sink.add(Rule::StringLength, stringsBuffer, s.offset, 0,
                     format("bLength %u of string %u (language 0x%04X) is odd: bString is 16-bit "
                            "units",
                            s.bLength, s.index, s.languageId));
        }
    }

    const std::vector<NamedString> named = namedStrings(set);
    if (named.empty()) {
        return;
    }
    // Strings the platform refused for want of access: no finding names them.
    auto noAccess = [&](unsigned index) {
        return std::find(set.stringsNoAccess.begin(), set.stringsNoAccess.end(), index) !=
               set.stringsNoAccess.end();
    };
    std::vector<unsigned> unchecked;
    auto notChecked = [&](unsigned index) {
        if (std::find(unchecked.begin(), unchecked.end(), index) == unchecked.end()) {
            unchecked.push_back(index);
        }
    };
    auto noteUnchecked = [&]() {
        if (unchecked.empty()) {
            return;
        }
        std::sort(unchecked.begin(), unchecked.end());
        std::string what = unchecked.size() == 1 ? "string" : "strings";
        for (std::size_t i = 0; i < unchecked.size(); ++i) {
            what += (i == 0                      ? " "
                     : i + 1 == unchecked.size() ? " and "
                                                 : ", ") +
                    std::to_string(unchecked[i]);
        }
        addNotChecked(state, stringsBuffer, what);
    };
    if ((zero == nullptr || !zero->hasText) && noAccess(0)) {
        addNotChecked(state, stringsBuffer, "the strings");
        return;
    }
    if (zero == nullptr || !zero->hasText) {
        if (shortAnswer(0)) {
            return;  // reported above: the language list came, too short to hold one
        }
        sink.add(Rule::StringLanguageList, *named.front().buffer, named.front().position,
                 named.front().field,
                 format("%s names string %u, but the device has no string descriptor 0 (its "
                        "language list)",
                        named.front().name, named.front().index));
        return;
    }
    if (!languagesUsable) {
        return;  // reported above: without languages no string can be asked for
    }
    for (const NamedString& n : named) {
        const bool present = std::any_of(
            strings.begin(), strings.end(),
            [&](const CheckedString& s) { return s.index == n.index && s.hasText && &s != zero; });
        if (!present && noAccess(n.index)) {
            notChecked(n.index);
        } else if (!present && !shortAnswer(n.index)) {
            sink.add(Rule::StringIndex, *n.buffer, n.position, n.field,
                     format("%s is %u, but the device has no string %u", n.name, n.index, n.index));
        }
    }
    noteUnchecked();
}

void checkLooseInput(CheckState& state) {
    FindingSink& sink = state.sink;
    for (const CheckedBuffer& loose : state.set.loose) {
        const ByteView b = loose.bytes;
        std::size_t p = 0;
        std::size_t described = 0;  // bytes of whole descriptors
        while (p < b.size()) {
            const std::size_t left = b.size() - p;
            if (left < 2) {
                sink.add(Rule::DescriptorLength, loose, p, std::nullopt,
                         format("%zu byte after the last descriptor", left));
                break;
            }
            const std::size_t length = b.u8(p);
            if (length < 2 || length > left) {
                sink.add(Rule::DescriptorLength, loose, p, 0,
                         format("bLength 0x%02zX of a descriptor of type 0x%02X (%zu bytes left)",
                                length, b.u8(p + 1), left));
                break;
            }
            p += length;
            described = p;
        }
        if (described == 0) {
            continue;
        }
        // Descriptors right after a configuration or BOS set that its
        // wTotalLength leaves out.
        const CheckedBuffer* before = nullptr;
        for (const CheckedBuffer& c : state.set.configurations) {
            if (c.origin + c.bytes.size() == loose.origin) {
                before = &c;
            }
        }
        const std::uint8_t firstType = b.u8(1);
        if (before != nullptr && before->bytes.has(2, 2)) {
            sink.add(
                Rule::ConfigurationTotalLength, *before, 0, 2,
                format("wTotalLength is %u, but descriptors of the configuration go on for %zu "
                       "more bytes (to offset 0x%04zX)",
                       before->bytes.u16(2), described, loose.origin + described));
        } else if (state.set.bos && firstType == 0x10 &&
                   state.set.bos->origin + state.set.bos->bytes.size() == loose.origin &&
                   state.set.bos->bytes.has(2, 2)) {
            sink.add(Rule::BosTotalLength, *state.set.bos, 0, 2,
                     format("wTotalLength is %u, but device capabilities go on for %zu more bytes "
                            "(to offset 0x%04zX)",
                            state.set.bos->bytes.u16(2), described, loose.origin + described));
        } else {
            sink.add(Rule::InputOutsideBuffers, loose, 0, std::nullopt,
                     format("%zu bytes of descriptors (the first of type 0x%02X) belong to no "
                            "device, configuration, BOS or string descriptor",
                            described, firstType));
        }
    }
}

}  // namespace kavrolen::check
