// SPDX-License-Identifier: Apache-2.0
// The entry for every descriptor of an Audio Control interface: the decoder
// is chosen by bDescriptorSubtype and, where the subtype codes of the two
// releases differ (0x07 to 0x09), by the audio class release in force.
#include "audio/audio_control_decoders.h"

namespace kavrolen {

using namespace ac;

namespace {

// Subtypes 0x07 to 0x09: their meaning depends on the release.
void printReleaseDependentUnit(ReportWriter& writer, ByteView descriptor, std::uint8_t subtype) {
    if (writer.bcdADC == kAudio10) {
        switch (subtype) {
            case 0x07:
                printAcProcessingUnit(writer, descriptor);
                return;
            case 0x08:
                printAcExtensionUnit(writer, descriptor);
                return;
            default:
                break;
        }
    } else if (writer.bcdADC == kAudio20) {
        switch (subtype) {
            case 0x07:
                printAcEffectUnit(writer, descriptor);
                return;
            case 0x08:
                printAcProcessingUnit(writer, descriptor);
                return;
            case 0x09:
                printAcExtensionUnit(writer, descriptor);
                return;
            default:
                break;
        }
    }
    printUnknownDescriptor(writer, descriptor);
}

}  // namespace

void printAudioControlDescriptor(ReportWriter& writer, ByteView descriptor,
                                 const StringList& strings) {
    // Only class-specific interface descriptors (CS_INTERFACE) are decoded.
    if (descriptor.u8(1) != 0x24) {
        printUnknownDescriptor(writer, descriptor);
        return;
    }
    if (descriptor.u8(0) < 3) {
        printTooShortForDispatch(writer, descriptor);
        return;
    }
    const std::uint8_t subtype = descriptor.u8(2);
    switch (subtype) {
        case 0x01:
            printAcHeader(writer, descriptor);
            return;
        case 0x02:
            printAcInputTerminal(writer, descriptor, strings);
            return;
        case 0x03:
            printAcOutputTerminal(writer, descriptor, strings);
            return;
        case 0x04:
            printAcMixerUnit(writer, descriptor, strings);
            return;
        case 0x05:
            printAcSelectorUnit(writer, descriptor, strings);
            return;
        case 0x06:
            printAcFeatureUnit(writer, descriptor, strings);
            return;
        case 0x07:
        case 0x08:
        case 0x09:
            printReleaseDependentUnit(writer, descriptor, subtype);
            return;
        case 0x0A:
            printAcClockSource(writer, descriptor, strings);
            return;
        case 0x0B:
            printAcClockSelector(writer, descriptor, strings);
            return;
        case 0x0C:
            printAcClockMultiplier(writer, descriptor, strings);
            return;
        case 0x0D:
            printAcSampleRateConverter(writer, descriptor, strings);
            return;
        default:
            // 0x00 (undefined) and 0x0E upwards.
            printUnknownDescriptor(writer, descriptor);
            return;
    }
}

}  // namespace kavrolen
