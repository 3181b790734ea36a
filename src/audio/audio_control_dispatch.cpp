// SPDX-License-Identifier: Apache-2.0
// The entry for every descriptor of an Audio Control interface: the decoder
// is chosen by bDescriptorSubtype and, where the subtype codes of the two
// releases differ (0x07 to 0x09), by the audio class release in force.
#include "audio/audio_control_decoders.h"

namespace kavrolen {

using namespace ac;

namespace {

constexpr Releases kAudio10Only = {kAudio10, kAudio10};
constexpr Releases kAudio20Only = {kAudio20, kAudio20};

// Audio 1.0, Table A-5 and Audio 2.0, Table A-9: the Audio Control interface
// descriptor subtypes. 0x00 is undefined; 0x07 to 0x09 name other units in the
// two releases, and no unit under any other release.
constexpr SubtypeLayout kLayouts[] = {
    decodedBy(0x01, printAcHeader),
    decodedBy(0x02, printAcInputTerminal),
    decodedBy(0x03, printAcOutputTerminal),
    decodedBy(0x04, printAcMixerUnit),
    decodedBy(0x05, printAcSelectorUnit),
    decodedBy(0x06, printAcFeatureUnit),
    decodedBy(0x07, printAcProcessingUnit, kAudio10Only),
    decodedBy(0x08, printAcExtensionUnit, kAudio10Only),
    decodedBy(0x07, printAcEffectUnit, kAudio20Only),
    decodedBy(0x08, printAcProcessingUnit, kAudio20Only),
    decodedBy(0x09, printAcExtensionUnit, kAudio20Only),
    decodedBy(0x0A, printAcClockSource),
    decodedBy(0x0B, printAcClockSelector),
    decodedBy(0x0C, printAcClockMultiplier),
    decodedBy(0x0D, printAcSampleRateConverter),
};

}  // namespace

void printAudioControlDescriptor(ReportWriter& writer, ByteView descriptor,
                                 const StringList& strings) {
    // Only class-specific interface descriptors (CS_INTERFACE) are decoded.
    if (descriptor.u8(1) != 0x24) {
        printUnknownDescriptor(writer, descriptor);
        return;
    }
    printAudioBySubtype(writer, descriptor, strings, kLayouts, 3, writer.bcdADC);
}

}  // namespace kavrolen
