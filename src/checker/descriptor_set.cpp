// SPDX-License-Identifier: Apache-2.0
// The descriptor sets the checker judges: made from a device snapshot, or
// found in raw descriptor bytes.
#include "checker/descriptor_set.h"

#include <algorithm>
#include <utility>

namespace kavrolen::check {
namespace {

CheckedBuffer bufferOf(BufferKind kind, std::size_t index, ByteView input, std::size_t start,
                       std::size_t length) {
    CheckedBuffer buffer;
    buffer.kind = kind;
    buffer.index = index;
    buffer.bytes = input.from(start).first(length);
    buffer.origin = start;
    return buffer;
}

// bString as 16-bit units; an odd last byte is the low half of a unit.
std::vector<std::uint16_t> unitsOf(ByteView descriptor) {
    std::vector<std::uint16_t> units;
    for (std::size_t i = 2; i < descriptor.size(); i += 2) {
        const std::uint16_t low = descriptor.u8(i);
        const std::uint16_t high = descriptor.has(i + 1) ? descriptor.u8(i + 1) : 0;
        units.push_back(static_cast<std::uint16_t>(low | (high << 8)));
    }
    return units;
}

// The length a configuration or BOS set spans from its first byte: its
// wTotalLength, but never less than its own descriptor (a host reads at least
// that much), bounded by the input.
std::size_t setSpan(ByteView rest) {
    const std::size_t own = rest.u8(0);
    const std::size_t total = rest.has(2, 2) ? rest.u16(2) : own;
    return std::min(std::max(total, own), rest.size());
}

}  // namespace

std::string_view speedName(UsbSpeed speed) {
    switch (speed) {
        case UsbSpeed::Low:
            return "low speed";
        case UsbSpeed::Full:
            return "full speed";
        case UsbSpeed::High:
            return "high speed";
        case UsbSpeed::Super:
            return "SuperSpeed";
        case UsbSpeed::SuperPlus:
            return "SuperSpeedPlus";
    }
    return "";
}

std::optional<UsbSpeed> parseSpeedOption(std::string_view text) {
    if (text == "low") {
        return UsbSpeed::Low;
    }
    if (text == "full") {
        return UsbSpeed::Full;
    }
    if (text == "high") {
        return UsbSpeed::High;
    }
    if (text == "super") {
        return UsbSpeed::Super;
    }
    if (text == "super+" || text == "superplus") {
        return UsbSpeed::SuperPlus;
    }
    return std::nullopt;
}

DescriptorSet descriptorSetOfRawInput(ByteView input, std::optional<UsbSpeed> speed) {
    DescriptorSet set;
    set.speedKnown = speed.has_value();
    set.speeds = speed ? speedBit(*speed) : kAllSpeeds;
    std::size_t configurations = 0;
    std::size_t otherSpeed = 0;
    std::vector<CheckedString> strings;
    // Where the bytes that start no buffer begin; kNoLooseBytes while there are
    // none. (A plain sentinel: GCC 12 at -O3 misjudges an optional here.)
    constexpr std::size_t kNoLooseBytes = static_cast<std::size_t>(-1);
    std::size_t looseStart = kNoLooseBytes;
    auto closeLoose = [&](std::size_t end) {
        if (looseStart != kNoLooseBytes) {
            set.loose.push_back(
                bufferOf(BufferKind::Input, set.loose.size(), input, looseStart, end - looseStart));
            looseStart = kNoLooseBytes;
        }
    };

    std::size_t p = 0;
    while (p < input.size()) {
        const std::size_t left = input.size() - p;
        if (left < 2 || input.u8(p) < 2) {
            // No descriptor can start here: the rest is left to the loose
            // input's check, which reports it.
            if (looseStart == kNoLooseBytes) {
                looseStart = p;
            }
            break;
        }
        const std::uint8_t length = input.u8(p);
        const std::uint8_t type = input.u8(p + 1);
        std::optional<CheckedBuffer> started;
        std::size_t span = std::min<std::size_t>(length, left);
        if (type == 0x01 && !set.device) {
            started = bufferOf(BufferKind::Device, 0, input, p, span);
        } else if (type == 0x06 && !set.qualifier) {
            started = bufferOf(BufferKind::Qualifier, 0, input, p, span);
        } else if (type == 0x02 || type == 0x07) {
            span = setSpan(input.from(p));
            started =
                type == 0x02
                    ? bufferOf(BufferKind::Configuration, configurations++, input, p, span)
                    : bufferOf(BufferKind::OtherSpeedConfiguration, otherSpeed++, input, p, span);
        } else if (type == 0x0F && !set.bos) {
            span = setSpan(input.from(p));
            started = bufferOf(BufferKind::Bos, 0, input, p, span);
        } else if (type == 0x03 && length <= left) {
            closeLoose(p);
            CheckedString string;
            string.index = static_cast<std::uint8_t>(std::min<std::size_t>(strings.size(), 255));
            string.languageId = strings.empty() ? 0 : 0x0409;
            string.bLength = length;
            string.bDescriptorType = type;
            string.units = unitsOf(input.from(p).first(length));
            string.hasText = true;
            string.offset = p;
            strings.push_back(std::move(string));
            p += length;
            continue;
        }
        if (started) {
            closeLoose(p);
            if (started->kind == BufferKind::Device) {
                set.device = *started;
            } else if (started->kind == BufferKind::Qualifier) {
                set.qualifier = *started;
            } else if (started->kind == BufferKind::Bos) {
                set.bos = *started;
            } else {
                set.configurations.push_back(*started);
            }
            p += span;
            continue;
        }
        if (looseStart == kNoLooseBytes) {
            looseStart = p;
        }
        p += span;
    }
    closeLoose(input.size());
    // Configurations first, then the other speed sets, as a device lists them.
    std::stable_partition(
        set.configurations.begin(), set.configurations.end(),
        [](const CheckedBuffer& b) { return b.kind == BufferKind::Configuration; });
    if (!strings.empty()) {
        set.strings = std::move(strings);
    }
    return set;
}

DescriptorSet descriptorSetOfSnapshot(const DeviceSnapshot& snapshot,
                                      const descriptors::DeviceModel& model,
                                      std::string accessTarget) {
    DescriptorSet set;
    set.accessTarget = std::move(accessTarget);
    set.model = &model;
    const ConnectionSummary& connection = snapshot.connection;
    const auto& device = snapshot.deviceDescriptor;
    const bool anyByte = std::any_of(device.begin(), device.end(), [](auto b) { return b != 0; });
    if (!anyByte) {
        set.deviceUnread = true;  // nothing was read: the check says so
        return set;
    }
    set.device =
        bufferOf(BufferKind::Device, 0, ByteView(device.data(), device.size()), 0, device.size());
    const std::uint16_t bcdUsb = static_cast<std::uint16_t>(device[2] | (device[3] << 8));
    set.speedKnown = true;
    switch (connection.Speed) {
        case 0:
            set.speeds = speedBit(UsbSpeed::Low);
            break;
        case 1:
            set.speeds = speedBit(UsbSpeed::Full);
            break;
        case 2:
            set.speeds = speedBit(UsbSpeed::High);
            break;
        default:
            // The stack tells 5 Gb/s and above apart only by bcdUSB.
            set.speeds = bcdUsb >= 0x0310 ? kSuperSpeeds : speedBit(UsbSpeed::Super);
            break;
    }
    if (connection.Speed == 2) {
        if (snapshot.qualifierStatus == 0) {
            const auto& q = snapshot.qualifierDescriptor;
            set.qualifier =
                bufferOf(BufferKind::Qualifier, 0, ByteView(q.data(), q.size()), 0, q.size());
        } else {
            set.qualifierFailed = snapshot.qualifierStatus;
        }
    }
    const std::size_t numConfigurations = device[17];
    for (std::size_t i = 0; i < snapshot.configurations.size(); ++i) {
        const ConfigurationEntry& entry = snapshot.configurations[i];
        CheckedBuffer buffer;
        const bool other = i >= numConfigurations;
        buffer.kind = other ? BufferKind::OtherSpeedConfiguration : BufferKind::Configuration;
        buffer.index = other ? i - numConfigurations : i;
        buffer.stringsFollowed = !other;  // the string scan skips other speed sets
        if (entry.status != 0 || !entry.data) {
            buffer.failedStatus = entry.status;
        } else {
            buffer.bytes = ByteView(entry.data->data(), entry.data->size());
        }
        set.configurations.push_back(buffer);
    }
    if (snapshot.bos) {
        const ConfigurationEntry& bos = *snapshot.bos;
        if (bos.status == 0 && bos.data && !bos.data->empty()) {
            set.bos = bufferOf(BufferKind::Bos, 0, ByteView(bos.data->data(), bos.data->size()), 0,
                               bos.data->size());
            set.bosRead = true;
        } else if (bos.status == kAccessDenied) {
            set.bosNoAccess = true;
        } else if (bos.status == 0 || bos.status == kRequestStalled) {
            // The device answered with no bytes, or refused the request: it
            // has no BOS. Any other failure (no access, a timeout, the device
            // gone) says nothing of the device.
            set.bosRead = true;
            if (bos.status != 0) {
                set.bosFailed = bos.status;
            }
        }
    }
    if (!snapshot.strings.empty()) {
        std::vector<CheckedString> strings;
        for (const StringDescriptorEntry& entry : snapshot.strings) {
            CheckedString string;
            string.index = entry.index;
            string.languageId = entry.languageId;
            string.bLength = entry.bLength;
            string.bDescriptorType = entry.bDescriptorType;
            string.hasText = entry.text.has_value();
            if (entry.text) {
                string.units.assign(entry.text->begin(), entry.text->end());
            }
            strings.push_back(std::move(string));
        }
        set.strings = std::move(strings);
    }
    for (const HidReportDescriptorEntry& report : snapshot.hidReportDescriptors) {
        if (report.status == kAccessDenied) {
            set.hidReportsNoAccess.push_back(report.interfaceNumber);
        }
    }
    set.hubNoAccess = snapshot.hubDescriptor && snapshot.hubDescriptor->empty() &&
                      snapshot.hubDescriptorStatus == kAccessDenied;
    for (const RefusedStringEntry& refused : snapshot.refusedStrings) {
        // Two zero bytes may be no answer at all: a device may end the data
        // stage with no bytes for a string it does not have (QEMU's devices
        // do for 0xEE), and the request cannot tell that from bLength 0. Such
        // a string is missing, not too short.
        if (refused.status == kAccessDenied) {
            set.stringsNoAccess.push_back(refused.index);
            continue;
        }
        const bool bytesCame = refused.bLength != 0 || refused.bDescriptorType != 0;
        if (refused.status == kAnswerTooShort && bytesCame) {
            set.shortStrings.push_back(
                {refused.index, refused.languageId, refused.bLength, refused.bDescriptorType});
        }
    }
    return set;
}

}  // namespace kavrolen::check
