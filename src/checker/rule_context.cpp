// SPDX-License-Identifier: Apache-2.0
// The finding sink, the message formatting and the speed sets of the rules.
#include "checker/rule_context.h"

#include <cstdarg>
#include <cstdio>

#include "base/utf_text.h"

namespace kavrolen::check {

std::string format(const char* pattern, ...) {
    va_list args;
    va_start(args, pattern);
    char small[256];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, pattern, copy);
    va_end(copy);
    std::string text;
    if (n < 0) {
        text.clear();
    } else if (static_cast<std::size_t>(n) < sizeof small) {
        text.assign(small, static_cast<std::size_t>(n));
    } else {
        text.resize(static_cast<std::size_t>(n) + 1);
        std::vsnprintf(text.data(), text.size(), pattern, args);
        text.resize(static_cast<std::size_t>(n));
    }
    va_end(args);
    return text;
}

namespace {

std::string pickReference(Rule rule, const char* reference) {
    if (reference != nullptr && *reference != '\0') {
        return reference;
    }
    const std::string_view all = ruleInfo(rule).reference;
    return std::string(all.substr(0, all.find("; ")));
}

BufferRef refOf(const CheckedBuffer& buffer) {
    return BufferRef{buffer.kind, buffer.index, buffer.origin, buffer.bytes.size()};
}

}  // namespace

void FindingSink::add(Rule rule, const CheckedBuffer& buffer, std::optional<std::size_t> position,
                      std::optional<std::size_t> field, std::string message,
                      const char* reference) {
    Finding finding;
    finding.rule = rule;
    finding.severity = ruleInfo(rule).severity;
    finding.buffer = refOf(buffer);
    if (position) {
        finding.descriptorOffset = buffer.origin + *position;
        if (field) {
            finding.fieldOffset = buffer.origin + *position + *field;
        }
    }
    finding.message = std::move(message);
    finding.reference = pickReference(rule, reference);
    out_.push_back(std::move(finding));
}

void FindingSink::addForBuffer(Rule rule, const CheckedBuffer& buffer, std::string message,
                               const char* reference) {
    add(rule, buffer, std::nullopt, std::nullopt, std::move(message), reference);
}

SpeedSet speedsForBcdUsb(std::uint16_t bcdUsb) {
    SpeedSet set = speedBit(UsbSpeed::Low) | speedBit(UsbSpeed::Full);
    if (bcdUsb >= 0x0200) {
        set |= speedBit(UsbSpeed::High);
    }
    if (bcdUsb >= 0x0300) {
        set |= speedBit(UsbSpeed::Super);
    }
    if (bcdUsb >= 0x0310) {
        set |= speedBit(UsbSpeed::SuperPlus);
    }
    return set;
}

SpeedSet otherSpeeds(SpeedSet speeds) {
    const SpeedSet full = speedBit(UsbSpeed::Full);
    const SpeedSet high = speedBit(UsbSpeed::High);
    if (speeds == high) {
        return full;
    }
    if (speeds == full) {
        return high;
    }
    return full | high;
}

std::string speedListText(SpeedSet set) {
    std::string text;
    std::size_t count = 0;
    for (unsigned i = 0; i < 5; ++i) {
        if ((set & (1u << i)) != 0) {
            ++count;
        }
    }
    std::size_t seen = 0;
    for (unsigned i = 0; i < 5; ++i) {
        if ((set & (1u << i)) == 0) {
            continue;
        }
        if (seen > 0) {
            text += seen + 1 == count ? " or " : ", ";
        }
        text += speedName(static_cast<UsbSpeed>(i));
        ++seen;
    }
    return text;
}

void addNotChecked(CheckState& state, const CheckedBuffer& buffer, const std::string& what) {
    state.sink.addForBuffer(Rule::NoAccess, buffer,
                            format("not checked: needs access to %s (%s)",
                                   state.set.accessTarget.c_str(), what.c_str()));
}

// ---- Reading the descriptor model --------------------------------------------

const descriptors::Buffer* modelBufferOf(const CheckState& state, const CheckedBuffer& buffer) {
    if (state.set.model == nullptr) {
        return nullptr;
    }
    using Kind = descriptors::BufferKind;
    std::optional<Kind> kind;
    switch (buffer.kind) {
        case BufferKind::Device:
            kind = Kind::Device;
            break;
        case BufferKind::Qualifier:
            kind = Kind::Qualifier;
            break;
        case BufferKind::Configuration:
            kind = Kind::Configuration;
            break;
        case BufferKind::OtherSpeedConfiguration:
            kind = Kind::OtherSpeedConfiguration;
            break;
        case BufferKind::Bos:
            kind = Kind::Bos;
            break;
        case BufferKind::Hub:
            kind = Kind::Hub;
            break;
        case BufferKind::HidReport:
            kind = Kind::HidReport;
            break;
        case BufferKind::Strings:
        case BufferKind::Input:
            break;
    }
    return kind ? state.set.model->buffer(*kind, buffer.index) : nullptr;
}

CheckedBuffer checkedBufferOf(const descriptors::Buffer& buffer, BufferKind kind) {
    CheckedBuffer checked;
    checked.kind = kind;
    checked.index = buffer.index;
    checked.bytes = ByteView(buffer.bytes.data(), buffer.bytes.size());
    return checked;
}

std::string fieldName(const descriptors::Field& field) {
    return utf16ToUtf8(field.name);
}

std::vector<InterfaceSpan> interfacesOf(const descriptors::Buffer& buffer) {
    constexpr std::uint8_t kInterfaceType = 0x04;
    std::vector<InterfaceSpan> spans;
    for (std::size_t i = 0; i < buffer.descriptors.size(); ++i) {
        const descriptors::Descriptor& d = buffer.descriptors[i];
        if (d.type != kInterfaceType || !d.known()) {
            continue;
        }
        if (!spans.empty() && spans.back().end == 0) {
            spans.back().end = i;
        }
        const auto number = d.value(u"bInterfaceNumber");
        const auto alternate = d.value(u"bAlternateSetting");
        const auto interfaceClass = d.value(u"bInterfaceClass");
        const auto subClass = d.value(u"bInterfaceSubClass");
        const auto protocol = d.value(u"bInterfaceProtocol");
        if (!number || !alternate || !interfaceClass || !subClass || !protocol) {
            continue;  // too short to say what it is
        }
        InterfaceSpan span;
        span.descriptor = &d;
        span.number = static_cast<unsigned>(*number);
        span.alternate = static_cast<unsigned>(*alternate);
        span.interfaceClass = static_cast<unsigned>(*interfaceClass);
        span.interfaceSubClass = static_cast<unsigned>(*subClass);
        span.interfaceProtocol = static_cast<unsigned>(*protocol);
        span.first = i + 1;
        spans.push_back(span);
    }
    if (!spans.empty() && spans.back().end == 0) {
        spans.back().end = buffer.descriptors.size();
    }
    return spans;
}

}  // namespace kavrolen::check
