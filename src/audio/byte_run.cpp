// SPDX-License-Identifier: Apache-2.0
#include "audio/audio_decoders.h"

namespace kavrolen {

void printByteRun(ReportWriter& writer, ByteView descriptor, std::size_t first, std::size_t end) {
    if (first >= end) {
        return;
    }
    // Print the bytes that the walked buffer holds; a run that reaches past
    // its end is closed with its line break and then reported as ended.
    const std::size_t available = end < descriptor.size() ? end : descriptor.size();
    std::size_t printed = 0;
    for (std::size_t i = first; i < available; ++i) {
        appendFormat(writer, u"0x%02X ", descriptor.u8(i));
        if (++printed % 10 == 0) {
            writer.ReportText.append(u"\r\n");
        }
    }
    if (printed % 10 != 0) {
        writer.ReportText.append(u"\r\n");
    }
    if (available < end) {
        throw DescriptorDataEnded(available > first ? available : first);
    }
}

}  // namespace kavrolen
