// SPDX-License-Identifier: Apache-2.0
// The checker's entry points, the finding sink and the speed sets.
#include "checker/descriptor_check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <tuple>

#include "checker/rule_context.h"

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

std::string bufferName(const BufferRef& buffer) {
    switch (buffer.kind) {
        case BufferKind::Device:
            return "device descriptor";
        case BufferKind::Qualifier:
            return "device qualifier";
        case BufferKind::Configuration:
            return format("configuration index %zu", buffer.index);
        case BufferKind::OtherSpeedConfiguration:
            return format("other speed configuration index %zu", buffer.index);
        case BufferKind::Bos:
            return "BOS descriptor set";
        case BufferKind::Strings:
            return "string descriptors";
        case BufferKind::Input:
            return "other input";
    }
    return "";
}

std::string findingLine(const Finding& finding) {
    std::string where =
        finding.descriptorOffset ? format("0x%04zX", *finding.descriptorOffset) : "-";
    if (finding.fieldOffset) {
        where += format("/0x%04zX", *finding.fieldOffset);
    }
    where.resize(std::max<std::size_t>(where.size(), 13), ' ');
    std::string severity(severityName(finding.severity));
    severity.resize(8, ' ');
    return where + " " + severity + std::string(ruleInfo(finding.rule).id) + ": " +
           finding.message + " [" + finding.reference + "]";
}

std::vector<Finding> checkDescriptorSet(const DescriptorSet& set) {
    std::vector<Finding> findings;
    FindingSink sink(findings);
    CheckState state{set, sink, set.speeds, 0, false, 0, 0, 0, std::nullopt};
    checkDevice(state);
    checkQualifier(state);
    for (const CheckedBuffer& buffer : set.configurations) {
        checkConfiguration(state, buffer);
    }
    checkAcrossConfigurations(state);
    checkBos(state);
    checkStrings(state);
    checkLooseInput(state);
    // Grouped by buffer in the order the device holds them, then by offset.
    auto rank = [](const Finding& f) {
        return std::make_tuple(static_cast<int>(f.buffer.kind), f.buffer.index,
                               f.descriptorOffset.value_or(static_cast<std::size_t>(-1)));
    };
    std::stable_sort(findings.begin(), findings.end(),
                     [&](const Finding& a, const Finding& b) { return rank(a) < rank(b); });
    return findings;
}

std::vector<Finding> checkSnapshot(const DeviceSnapshot& snapshot) {
    return checkDescriptorSet(descriptorSetOfSnapshot(snapshot));
}

std::vector<Finding> checkRawDescriptors(ByteView input, std::optional<UsbSpeed> speed) {
    return checkDescriptorSet(descriptorSetOfRawInput(input, speed));
}

std::size_t countSeverity(const std::vector<Finding>& findings, Severity severity) {
    return static_cast<std::size_t>(
        std::count_if(findings.begin(), findings.end(),
                      [&](const Finding& f) { return f.severity == severity; }));
}

}  // namespace kavrolen::check
