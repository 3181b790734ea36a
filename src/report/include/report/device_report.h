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

// The decoding state that one walk leaves for the next: the class codes and
// the audio class release (bcdADC) in force.
struct WalkClassState {
    std::uint8_t classCode = 0;
    std::uint8_t subClass = 0;
    std::uint8_t protocol = 0;
    std::uint16_t bcdADC = 0;
};

// The descriptor model of the default report's walk over one buffer of a
// device, the first `length` bytes of `held`, as deviceModel makes it but
// without strings and without the rest of the report: the model has that one
// buffer. The walk starts from `state` instead of a cleared one and leaves its
// own there. With `keep`, the model holds only the fields it wants (see
// FieldRecorder::keepOnly).
descriptors::DeviceModel walkedBufferModel(ReportBuffer buffer, std::size_t index, ByteView held,
                                           std::size_t length, WalkClassState& state,
                                           descriptors::FieldRecorder::FieldFilter keep = nullptr);

// What `diff` and the window compare of a device: the model of its extended
// report and its strings, every language. A buffer whose request failed is
// a buffer of no bytes whose one error is the report's line with the code.
descriptors::DescriptorSet descriptorSet(const DeviceSnapshot& snapshot);

// "Bus 001 Device 005", with "---" for a number that is not known.
std::string busDeviceText(std::optional<std::uint32_t> bus, std::optional<std::uint32_t> device);

// The ERROR lines of the default and the extended report of `snapshot`, each
// once, with the buffer and descriptor offset they stand at.
std::vector<ReportError> reportErrors(const DeviceSnapshot& snapshot);

}  // namespace kavrolen
