// SPDX-License-Identifier: Apache-2.0
// The complete text of one device's report, made from its snapshot: the
// header with the version and build stamp, the connection information, the
// device descriptor, the device qualifier of a high-speed device, every
// configuration buffer, the whole-buffer dumps and the connection path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "descriptors/descriptor_diff.h"
#include "descriptors/descriptor_model.h"
#include "report/device_snapshot.h"
#include "report/report_writer.h"

namespace kavrolen {

// Resets `writer` and returns the report of `snapshot`: the default report,
// or the extended one when the writer's extendedReport is set.
std::u16string deviceReportText(ReportWriter& writer, const DeviceSnapshot& snapshot);

// The descriptor model of `snapshot`, made by the walk of its default or
// extended report; that report's text goes to `reportText` when it is given
// (the model's text positions are positions in it).
descriptors::DeviceModel deviceModel(const DeviceSnapshot& snapshot, bool extended,
                                     std::u16string* reportText = nullptr);

// What `diff` and the window compare of a device: the model of its extended
// report and its strings, every language.
descriptors::DescriptorSet descriptorSet(const DeviceSnapshot& snapshot);

// "Bus 001 Device 005", with "---" for a number that is not known.
std::string busDeviceText(std::optional<std::uint32_t> bus, std::optional<std::uint32_t> device);

// The ERROR lines of the default and the extended report of `snapshot`, each
// once, with the buffer and descriptor offset they stand at.
std::vector<ReportError> reportErrors(const DeviceSnapshot& snapshot);

}  // namespace kavrolen
