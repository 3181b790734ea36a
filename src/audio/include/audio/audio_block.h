// SPDX-License-Identifier: Apache-2.0
// The pieces that every Audio Control, Audio Streaming and MIDI Streaming
// block is built from: the audio class release in force, the header rows
// and the three wordings of a length failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "descriptors/byte_view.h"
#include "report/device_snapshot.h"
#include "report/field_rows.h"
#include "report/report_writer.h"

namespace kavrolen::audio {

// The two audio class releases (bcdADC) that select a layout; every other
// value selects neither.
inline constexpr std::uint16_t kAudio10 = 0x0100;
inline constexpr std::uint16_t kAudio20 = 0x0200;

enum class AudioLayout { Audio10, Audio20, Unsupported };

// The layout chosen by the bcdADC of the last Audio Control header.
AudioLayout audioLayout(const ReportWriter& writer);

// "Value\tValuename\r\n" and the bLength, bDescriptorType and bDescriptorSubtype rows.
void printValueHeader(ReportWriter& writer, ByteView descriptor);

// The three wordings in which the audio decoders report a length that does
// not suit them.
enum class LengthWording : std::uint8_t {
    ErrorLength,  // "ERROR: Invalid descriptor length 0x%02X\r\n"
    ErrorSize,    // "ERROR: Invalid descriptor size 0x%02X\r\n"
    Size,         // "Invalid descriptor size 0x%02X\r\n"
};

// The failure line with bLength alone.
void printLengthFailureLine(ReportWriter& writer, ByteView descriptor, LengthWording wording);
// The failure line with bLength, then the error close.
void printLengthFailure(ReportWriter& writer, ByteView descriptor, LengthWording wording);

// Rows that control and streaming blocks both print.
inline constexpr std::u16string_view kNrChannelsRow = u"0x%02X\tbNrChannels\r\n";
inline constexpr std::u16string_view kControlsRow = u"0x%02X\tbmControls\r\n";

// The sample format rows that the streaming descriptors of every release share.
inline constexpr std::u16string_view kSubslotSizeRow = u"0x%02X\tbSubslotSize\r\n";
// The bBitResolution row of the byte at `offset`, with the bits it counts.
void printBitResolution(ReportWriter& writer, ByteView descriptor, std::size_t offset);

// A descriptor too short to be dispatched by its subtype: the length line,
// the unknown-descriptor block and one more empty line.
void printTooShortForDispatch(ReportWriter& writer, ByteView descriptor);

// A class-specific interface descriptor by the layout of its subtype
// (rows::printBySubtype): below `shortest` bytes printTooShortForDispatch, and
// the unknown-descriptor block for a subtype that no layout of the release in
// force has.
void printAudioBySubtype(ReportWriter& writer, ByteView descriptor, const StringList& strings,
                         std::span<const rows::SubtypeLayout> layouts, std::size_t shortest = 3,
                         std::uint16_t release = 0);

}  // namespace kavrolen::audio
