// SPDX-License-Identifier: Apache-2.0
// The decoders of the Audio Control interface descriptors and the pieces that
// their blocks share. Used only inside src/audio/; the entry point for the
// class routing is printAudioControlDescriptor in audio_decoders.h.
//
// Every decoder reads through the ByteView it is given, which runs to the end
// of the walked buffer: a field that a malformed descriptor places beyond
// bLength is read from the descriptors that follow, and one beyond the buffer
// ends the block through DescriptorDataEnded (closed by decodeDescriptor).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "audio/audio_block.h"
#include "audio/audio_decoders.h"
#include "report/field_rows.h"

namespace kavrolen {

// ---------------------------------------------------------------------------
// Block pieces, kept in their own namespace so that they cannot meet helpers
// of the other audio decoders.

namespace ac {

// The pieces shared with the other audio decoders, and the table rows of the
// report core.
using namespace audio;
using namespace rows;

// ---------------------------------------------------------------------------
// Row literals that more than one decoder prints

inline constexpr std::u16string_view kUnitIdRow = u"0x%02X\tbUnitID\r\n";
inline constexpr std::u16string_view kSourceIdRow = u"0x%02X\tbSourceID\r\n";
inline constexpr std::u16string_view kClockSourceIdRow = u"0x%02X\tbCSourceID\r\n";
inline constexpr std::u16string_view kAssocTerminalRow = u"0x%02X\tbAssocTerminal\r\n";
inline constexpr std::u16string_view kChannelConfigRow = u"0x%04X\twChannelConfig\r\n";
inline constexpr std::u16string_view kChannelConfig32Row = u"0x%08X\tbmChannelConfig\r\n";
// The unannotated form, for the units that show no string beside it.
inline constexpr std::u16string_view kChannelNamesRow = u"0x%02X\tiChannelNames\r\n";
inline constexpr std::u16string_view kControlSizeRow = u"0x%02X\tbControlSize\r\n";
inline constexpr std::u16string_view kSourceListRow = u"0x%02X\tbaSourceID(%u)\r\n";
inline constexpr std::u16string_view kNrModesRow = u"0x%02X\tbNrModes\r\n";
// Pin counts: three spellings, each used by the decoders that name it.
inline constexpr std::u16string_view kNrInPinsRow = u"0x%02X\tbNrInPins\r\n";
inline constexpr std::u16string_view kBrInPinsRow = u"0x%02X\tbBrInPins\r\n";
inline constexpr std::u16string_view kNnrInPinsRow = u"0x%02X\tnNrInPins\r\n";
// Headings of control bitmaps printed as byte runs or channel lines.
inline constexpr std::u16string_view kControlsHeading = u"bmControls: \r\n";
inline constexpr std::u16string_view kChannelControlsHeading = u"bmaControls: \r\n";

}  // namespace ac

// ---------------------------------------------------------------------------
// Decoders (all append one block to ReportText)

// Subtype 0x01; stores bcdADC in writer.bcdADC once bLength reaches 5.
void printAcHeader(ReportWriter& writer, ByteView descriptor, const StringList& strings);

// Subtypes 0x02 and 0x03.
void printAcInputTerminal(ReportWriter& writer, ByteView descriptor, const StringList& strings);
void printAcOutputTerminal(ReportWriter& writer, ByteView descriptor, const StringList& strings);
// "(Name)" of a terminal type, or an empty text for an unlisted one.
std::u16string_view audioTerminalTypeName(std::uint16_t terminalType);

// Subtypes 0x04, 0x05 and 0x06.
void printAcMixerUnit(ReportWriter& writer, ByteView descriptor, const StringList& strings);
void printAcSelectorUnit(ReportWriter& writer, ByteView descriptor, const StringList& strings);
void printAcFeatureUnit(ReportWriter& writer, ByteView descriptor, const StringList& strings);

// Audio 2.0 subtype 0x07.
void printAcEffectUnit(ReportWriter& writer, ByteView descriptor, const StringList& strings);
// Audio 1.0 subtype 0x07, Audio 2.0 subtype 0x08: picks one of the six
// process decoders below by wProcessType, or the unknown-descriptor block.
void printAcProcessingUnit(ReportWriter& writer, ByteView descriptor, const StringList& strings);
void printAcUpDownMixUnit(ReportWriter& writer, ByteView descriptor);
void printAcDolbyPrologicUnit(ReportWriter& writer, ByteView descriptor);
void printAc3dStereoExtenderUnit(ReportWriter& writer, ByteView descriptor);
void printAcReverberationUnit(ReportWriter& writer, ByteView descriptor);
void printAcChorusUnit(ReportWriter& writer, ByteView descriptor);
void printAcDynamicRangeCompressorUnit(ReportWriter& writer, ByteView descriptor);
// Audio 1.0 subtype 0x08, Audio 2.0 subtype 0x09.
void printAcExtensionUnit(ReportWriter& writer, ByteView descriptor, const StringList& strings);

// The extended report's Audio 2.0 processing units. The body of an
// up/down-mix or Dolby Prologic unit: its rows after the header rows, then the
// close; and the whole block of a stereo extender.
enum class Audio20Process : std::uint8_t { UpDownMix, DolbyPrologic, StereoExtender };
void printAudio20ProcessingUnitBody(ReportWriter& writer, ByteView descriptor,
                                    Audio20Process process);
void printAc20StereoExtenderUnit(ReportWriter& writer, ByteView descriptor);

// Subtypes 0x0A to 0x0D, one layout whatever the audio class release.
void printAcClockSource(ReportWriter& writer, ByteView descriptor, const StringList& strings);
void printAcClockSelector(ReportWriter& writer, ByteView descriptor, const StringList& strings);
void printAcClockMultiplier(ReportWriter& writer, ByteView descriptor, const StringList& strings);
void printAcSampleRateConverter(ReportWriter& writer, ByteView descriptor,
                                const StringList& strings);

}  // namespace kavrolen
