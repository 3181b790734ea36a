// SPDX-License-Identifier: Apache-2.0
#include "report/class_routing.h"

#include "audio/audio_decoders.h"
#include "report/cdc_descriptors.h"
#include "report/extended_routing.h"
#include "report/hid_dfu_descriptors.h"
#include "report/hid_report_items.h"

namespace kavrolen {

void decodeClassSpecific(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    if (writer.extendedReport && decodeExtendedClassSpecific(writer, descriptor, strings)) {
        return;
    }
    const std::uint8_t type = descriptor.u8(1);
    switch (writer.currentClass) {
        case 0x01:
            decodeAudioClassSpecific(writer, descriptor, strings);
            return;
        case 0x02:
            if (type == 0x24) {
                printCdcFunctionalDescriptor(writer, descriptor, strings);
                return;
            }
            break;
        case 0x03:
            if (type == 0x21) {
                printHidDescriptor(writer, descriptor);
                if (writer.extendedReport) {
                    printHidReportDescriptorsOfInterface(writer);
                }
                return;
            }
            break;
        case 0xFE:
            // Firmware upgrade interfaces carry their functional descriptor under
            // any type; other application-specific subclasses are shown raw like
            // every other class.
            if (writer.currentSubClass == 0x01) {
                printDfuFunctionalDescriptor(writer, descriptor);
                return;
            }
            break;
        default:
            break;
    }
    printUnknownDescriptor(writer, descriptor);
}

void decodeAudioClassSpecific(ReportWriter& writer, ByteView descriptor,
                              const StringList& strings) {
    const std::uint8_t type = descriptor.u8(1);
    switch (writer.currentSubClass) {
        case 0x01:
            printAudioControlDescriptor(writer, descriptor, strings);
            return;
        case 0x02:
            if (type == 0x24) {
                printAudioStreamingDescriptor(writer, descriptor, strings);
                return;
            }
            if (type == 0x25) {
                printAsIsochronousEndpoint(writer, descriptor);
                return;
            }
            break;
        case 0x03:
            printMidiStreamingDescriptor(writer, descriptor, strings);
            return;
        default:
            break;
    }
    printUnknownDescriptor(writer, descriptor);
}

}  // namespace kavrolen
