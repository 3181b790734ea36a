// SPDX-License-Identifier: Apache-2.0
// The checker's entry points, the finding sink and the speed sets.
#include "checker/descriptor_check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <tuple>
#include <utility>

#include "base/utf_text.h"
#include "checker/rule_context.h"

namespace kavrolen::check {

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
        case BufferKind::Hub:
            return "hub descriptor";
        case BufferKind::HidReport:
            return format("HID report descriptor of interface %zu", buffer.index);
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

namespace {

std::string reportErrorMessage(const ReportedError& e) {
    return "the report says \"" + e.line + "\"";
}

// Grouped by buffer in the order the device holds them, then by offset.
void sortFindings(std::vector<Finding>& findings) {
    auto rank = [](const Finding& f) {
        return std::make_tuple(static_cast<int>(f.buffer.kind), f.buffer.index,
                               f.descriptorOffset.value_or(static_cast<std::size_t>(-1)));
    };
    std::stable_sort(findings.begin(), findings.end(),
                     [&](const Finding& a, const Finding& b) { return rank(a) < rank(b); });
}

}  // namespace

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
    checkHub(state);
    checkHidReports(state);
    checkLooseInput(state);
    sortFindings(findings);
    return findings;
}

std::vector<Finding> checkSnapshot(const DeviceSnapshot& snapshot,
                                   const descriptors::DeviceModel& model,
                                   std::string accessTarget) {
    return checkDescriptorSet(descriptorSetOfSnapshot(snapshot, model, std::move(accessTarget)));
}

std::vector<Finding> checkRawDescriptors(ByteView input, std::optional<UsbSpeed> speed) {
    return checkDescriptorSet(descriptorSetOfRawInput(input, speed));
}

std::size_t countSeverity(const std::vector<Finding>& findings, Severity severity) {
    return static_cast<std::size_t>(
        std::count_if(findings.begin(), findings.end(),
                      [&](const Finding& f) { return f.severity == severity; }));
}

std::size_t countNotChecked(const std::vector<Finding>& findings) {
    return static_cast<std::size_t>(
        std::count_if(findings.begin(), findings.end(),
                      [](const Finding& f) { return f.rule == Rule::NoAccess; }));
}

std::optional<std::size_t> findingOfReportError(const std::vector<Finding>& findings,
                                                const ReportedError& e) {
    for (std::size_t i = 0; i < findings.size(); ++i) {
        const Finding& f = findings[i];
        if (f.buffer.kind != e.kind || f.buffer.index != e.index) {
            continue;
        }
        const bool atError = f.severity == Severity::Error && f.descriptorOffset == e.offset &&
                             (f.rule != Rule::ReportError || f.message == reportErrorMessage(e));
        if (atError || f.rule == Rule::NoAccess) {
            return i;
        }
    }
    return std::nullopt;
}

void addReportErrors(std::vector<Finding>& findings, const std::vector<ReportedError>& errors) {
    for (const ReportedError& e : errors) {
        if (findingOfReportError(findings, e)) {
            continue;
        }
        Finding finding;
        finding.rule = Rule::ReportError;
        finding.severity = ruleInfo(Rule::ReportError).severity;
        finding.buffer.kind = e.kind;
        finding.buffer.index = e.index;
        finding.buffer.length = e.length;
        finding.descriptorOffset = e.offset;
        finding.message = reportErrorMessage(e);
        finding.reference = std::string(ruleInfo(Rule::ReportError).reference);
        findings.push_back(std::move(finding));
    }
    sortFindings(findings);
}

namespace {

// The ERROR lines of the snapshot's reports, where the checker's buffers are.
std::vector<ReportedError> reportedErrorsOf(const DeviceSnapshot& snapshot,
                                            const std::vector<ReportError>& errors) {
    const auto heldLength = [](const ConfigurationEntry* entry) -> std::size_t {
        return entry != nullptr && entry->data ? entry->data->size() : 0;
    };
    std::vector<ReportedError> reported;
    for (const ReportError& e : errors) {
        ReportedError r;
        r.index = e.index;
        r.offset = e.offset;
        r.line = utf16ToUtf8(e.line);
        const std::size_t numConfigurations = snapshot.deviceDescriptor[17];
        switch (e.buffer) {
            case ReportBuffer::Device:
                r.kind = BufferKind::Device;
                r.length = snapshot.deviceDescriptor.size();
                break;
            case ReportBuffer::Qualifier:
                r.kind = BufferKind::Qualifier;
                r.length = snapshot.qualifierDescriptor.size();
                break;
            case ReportBuffer::Configuration:
            case ReportBuffer::OtherSpeedConfiguration: {
                const bool other = e.buffer == ReportBuffer::OtherSpeedConfiguration;
                r.kind = other ? BufferKind::OtherSpeedConfiguration : BufferKind::Configuration;
                const std::size_t at = other ? numConfigurations + e.index : e.index;
                r.length = heldLength(
                    at < snapshot.configurations.size() ? &snapshot.configurations[at] : nullptr);
                break;
            }
            case ReportBuffer::Bos:
                r.kind = BufferKind::Bos;
                r.length = heldLength(snapshot.bos ? &*snapshot.bos : nullptr);
                break;
            case ReportBuffer::Hub:
                r.kind = BufferKind::Hub;
                r.length = snapshot.hubDescriptor ? snapshot.hubDescriptor->size() : 0;
                break;
            case ReportBuffer::Strings:
                r.kind = BufferKind::Strings;
                break;
        }
        reported.push_back(std::move(r));
    }
    return reported;
}

// The extended report shows a HID report descriptor inside its HID
// descriptor's block, so its ERROR lines stand at the HID descriptor in the
// configuration set. Those that are not the HID descriptor's own (the model
// keeps a block's own lines apart from those of the blocks inside it) are the
// report descriptor's: they are put there, where the HID item rules find.
void placeHidReportErrors(std::vector<ReportedError>& errors,
                          const descriptors::DeviceModel& model) {
    constexpr std::uint8_t kHidType = 0x21;
    for (ReportedError& e : errors) {
        if ((e.kind != BufferKind::Configuration &&
             e.kind != BufferKind::OtherSpeedConfiguration) ||
            !e.offset) {
            continue;
        }
        const descriptors::Buffer* set = model.buffer(
            e.kind == BufferKind::Configuration ? descriptors::BufferKind::Configuration
                                                : descriptors::BufferKind::OtherSpeedConfiguration,
            e.index);
        if (set == nullptr) {
            continue;
        }
        std::optional<std::uint64_t> interfaceNumber;
        const descriptors::Descriptor* hid = nullptr;
        for (const descriptors::Descriptor& d : set->descriptors) {
            if (d.offset > *e.offset) {
                break;
            }
            if (d.type == 0x04) {
                interfaceNumber = d.value(u"bInterfaceNumber");
            }
            hid = d.offset == *e.offset && d.type == kHidType ? &d : nullptr;
        }
        if (hid == nullptr || !interfaceNumber) {
            continue;
        }
        const bool own = std::any_of(
            hid->errors.begin(), hid->errors.end(),
            [&](const descriptors::Problem& p) { return utf16ToUtf8(p.message) == e.line; });
        const descriptors::Buffer* report =
            model.buffer(descriptors::BufferKind::HidReport, *interfaceNumber);
        // A report descriptor that could not be read has no items: its line
        // stays with the HID descriptor, where the note of a refused request
        // stands.
        if (own || report == nullptr || report->bytes.empty()) {
            continue;
        }
        e.kind = BufferKind::HidReport;
        e.index = *interfaceNumber;
        e.offset = 0;
        e.length = report->bytes.size();
    }
}

}  // namespace

SnapshotCheck checkCollectedSnapshot(const DeviceSnapshot& snapshot,
                                     const descriptors::DeviceModel& model,
                                     const std::vector<ReportError>& reportErrors,
                                     const std::optional<std::string>& accessTarget) {
    SnapshotCheck checked;
    checked.findings = checkSnapshot(snapshot, model, accessTarget.value_or(kUnknownAccessTarget));
    checked.reportErrors = reportedErrorsOf(snapshot, reportErrors);
    placeHidReportErrors(checked.reportErrors, model);
    addReportErrors(checked.findings, checked.reportErrors);
    return checked;
}

}  // namespace kavrolen::check
