// SPDX-License-Identifier: Apache-2.0
// Decodes arbitrary bytes as the decode command does: the first byte picks
// the split layout or one single walk (bit 0), a read as hex text too (bit 1)
// and the extended report (bit 2, `decode --extended`); with bit 3 the data is
// also decoded as a HID report descriptor, item by item, as the extended
// report shows one; with bit 4 the walk fills a descriptor model, whose every
// field must lie inside its buffer; the rest is the descriptor data. The data is copied into a buffer of its exact size, so
// AddressSanitizer sees any read one byte past its end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "cli/descriptor_input.h"
#include "descriptors/field_recorder.h"
#include "report/descriptor_walker.h"
#include "report/hid_report_items.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavrolen;
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const std::size_t n = size - 1;
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[n == 0 ? 1 : n]);
    std::copy(data + 1, data + size, exact.get());
    const ByteView input(exact.get(), n);

    ReportWriter writer;
    writer.extendedReport = (mode & 0x04) != 0;
    descriptors::DeviceModel model;
    descriptors::FieldRecorder recorder(model);
    if ((mode & 0x10) != 0) {
        writer.recorder = &recorder;
        writer.walkingFile = true;
    }
    if ((mode & 0x01) != 0) {
        walkDescriptors(writer, input, {});
    } else {
        for (const cli::WalkSpan& span : cli::splitDescriptorSet(input)) {
            walkDescriptors(writer, input.from(span.offset), span.length, {});
        }
    }
    if ((mode & 0x08) != 0) {
        printHidReportDescriptor(writer, 0, input);
    }
    for (const descriptors::Buffer& buffer : model.buffers) {
        for (const descriptors::Descriptor& d : buffer.descriptors) {
            for (const descriptors::Field& f : d.fields) {
                if (f.offset > buffer.bytes.size() || f.length > buffer.bytes.size() - f.offset ||
                    f.labelBegin > f.labelEnd) {
                    __builtin_trap();
                }
            }
        }
    }
    if ((mode & 0x02) != 0) {
        // The same bytes read as hex text exercise the text parser.
        std::vector<std::uint8_t> parsed;
        (void)cli::parseHexText(std::string_view(reinterpret_cast<const char*>(exact.get()), n),
                                parsed);
    }
    return 0;
}
