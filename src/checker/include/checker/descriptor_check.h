// SPDX-License-Identifier: Apache-2.0
// The descriptor checker: judges a device's descriptors rule by rule
// (checker/check_rules.h) and returns what it found. It reads the bytes a
// device returned, either from a device snapshot or from raw descriptor bytes
// (a firmware's descriptor arrays), never the report text, and never reads
// outside the buffers it is given.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "checker/descriptor_set.h"
#include "checker/finding.h"
#include "report/byte_view.h"
#include "report/device_snapshot.h"

namespace kavrolen::check {

std::vector<Finding> checkDescriptorSet(const DescriptorSet& set);
// `accessTarget` names what the platform needs access to for the requests it
// refused so ("/dev/bus/usb/001/005"); the notes of what was not checked say it.
std::vector<Finding> checkSnapshot(const DeviceSnapshot& snapshot,
                                   std::string accessTarget = kUnknownAccessTarget);
std::vector<Finding> checkRawDescriptors(ByteView input, std::optional<UsbSpeed> speed);

std::size_t countSeverity(const std::vector<Finding>& findings, Severity severity);
// The notes of what was not checked for want of access to the device.
std::size_t countNotChecked(const std::vector<Finding>& findings);

}  // namespace kavrolen::check
