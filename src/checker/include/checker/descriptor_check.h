// SPDX-License-Identifier: Apache-2.0
// The descriptor checker: judges a device's descriptors rule by rule
// (checker/check_rules.h) and returns what it found. It reads the bytes a
// device returned, either from a device snapshot with its descriptor model
// (deviceModel() of report/device_report.h, extended) or from raw descriptor
// bytes (a firmware's descriptor arrays), and never reads outside the buffers
// it is given.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "checker/descriptor_set.h"
#include "checker/finding.h"
#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/report_errors.h"

namespace kavrolen::check {

std::vector<Finding> checkDescriptorSet(const DescriptorSet& set);
// `accessTarget` names what the platform needs access to for the requests it
// refused so ("/dev/bus/usb/001/005"); the notes of what was not checked say it.
// `model` is the snapshot's model made by the extended report's walk, which
// holds the hub descriptor and the HID report descriptors besides the
// configurations.
std::vector<Finding> checkSnapshot(const DeviceSnapshot& snapshot,
                                   const descriptors::DeviceModel& model,
                                   std::string accessTarget = kUnknownAccessTarget);
std::vector<Finding> checkRawDescriptors(ByteView input, std::optional<UsbSpeed> speed);

// An ERROR line of the device's report, where it stands: the checker holds
// every one as a finding.
struct ReportedError {
    BufferKind kind = BufferKind::Device;
    std::size_t index = 0;
    std::optional<std::size_t> offset;  // of the descriptor in the buffer
    std::size_t length = 0;             // of the buffer
    std::string line;                   // the report's words
};
// Adds a report.error finding for each ERROR line that no error of the rules
// stands at (the same buffer and descriptor offset; in a buffer that could
// not be read for want of access, its note), and sorts the findings again.
void addReportErrors(std::vector<Finding>& findings, const std::vector<ReportedError>& errors);
// The finding that holds an ERROR line of the report, if any.
std::optional<std::size_t> findingOfReportError(const std::vector<Finding>& findings,
                                                const ReportedError& error);

// What check finds of a collected snapshot: the rules' findings, with a
// finding for every ERROR line of its reports (`reportErrors`, as
// reportErrors() of report/device_report.h gives them), and those lines.
struct SnapshotCheck {
    std::vector<Finding> findings;
    std::vector<ReportedError> reportErrors;
};
SnapshotCheck checkCollectedSnapshot(const DeviceSnapshot& snapshot,
                                     const descriptors::DeviceModel& model,
                                     const std::vector<ReportError>& reportErrors,
                                     const std::optional<std::string>& accessTarget);

std::size_t countSeverity(const std::vector<Finding>& findings, Severity severity);
// The notes of what was not checked for want of access to the device.
std::size_t countNotChecked(const std::vector<Finding>& findings);

}  // namespace kavrolen::check
