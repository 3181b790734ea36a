// SPDX-License-Identifier: Apache-2.0
// Input and output terminals of an Audio Control interface, and the names of
// the terminal types.
#include <algorithm>
#include <iterator>

#include "audio/audio_control_decoders.h"

namespace kavrolen {

using namespace ac;

namespace {

struct TerminalTypeName {
    std::uint16_t code;
    std::u16string_view name;
};

// Sorted by code. The two misspelt names are the ones the report has always
// shown.
constexpr TerminalTypeName audio_terminal_types[] = {
    {0x0100, u"(USB Undefined)"},
    {0x0101, u"(USB Streaming)"},
    {0x01FF, u"(USB Vendor Specific)"},
    {0x0200, u"(Input Undefined)"},
    {0x0201, u"(Microphone)"},
    {0x0202, u"(Desktop microphone)"},
    {0x0203, u"(Personal microphone)"},
    {0x0204, u"(Omni-directional microphone)"},
    {0x0205, u"(Microphone array)"},
    {0x0206, u"(Processing microphone array)"},
    {0x0300, u"(Output Undefined)"},
    {0x0301, u"(Speaker)"},
    {0x0302, u"(Headphones)"},
    {0x0303, u"(Head Mounted Display Audio)"},
    {0x0304, u"(Desktop speaker)"},
    {0x0305, u"(Room speaker)"},
    {0x0306, u"(Communication speaker)"},
    {0x0307, u"(Low frequency effects speaker)"},
    {0x0400, u"(Bi-driectional Undefined)"},
    {0x0401, u"(Handset)"},
    {0x0402, u"(Headset)"},
    {0x0403, u"(Speakerphone, no echo reduction)"},
    {0x0404, u"(Echo-suppressing speakerphone)"},
    {0x0405, u"(Echo-cancelling speakerphone)"},
    {0x0500, u"(Telephony Undefined)"},
    {0x0501, u"(Phone Line)"},
    {0x0502, u"(Telephone)"},
    {0x0503, u"(Down Line Phone)"},
    {0x0600, u"(Externel Undefined)"},
    {0x0601, u"(Analog connector)"},
    {0x0602, u"(Digital audio interface)"},
    {0x0603, u"(Line connector)"},
    {0x0604, u"(Legacy audio connector)"},
    {0x0605, u"(S/PDIF interface)"},
    {0x0606, u"(1394 DA stream)"},
    {0x0607, u"(1394 DV stream)"},
    {0x0700, u"(Embedded Undefined)"},
    {0x0701, u"(Level Calibration Noise Source)"},
    {0x0702, u"(Equalization Noise)"},
    {0x0703, u"(CD player)"},
    {0x0704, u"(Digital Audio Tape)"},
    {0x0705, u"(Digital Compact Cassette)"},
    {0x0706, u"(MiniDisk player)"},
    {0x0707, u"(Analog Tape)"},
    {0x0708, u"(Phonograph)"},
    {0x0709, u"(VCR Audio)"},
    {0x070A, u"(Video Disc Audio)"},
    {0x070B, u"(DVD Audio)"},
    {0x070C, u"(TV Tuner Audio)"},
    {0x070D, u"(Satellite Receiver Audio)"},
    {0x070E, u"(Cable Tuner Audio)"},
    {0x070F, u"(DSS Audio)"},
    {0x0710, u"(Radio Receiver)"},
    {0x0711, u"(Radio Transmitter)"},
    {0x0712, u"(Multi-track Recorder)"},
    {0x0713, u"(Synthesizer)"},
};

static_assert(std::is_sorted(std::begin(audio_terminal_types), std::end(audio_terminal_types),
                             [](const TerminalTypeName& a, const TerminalTypeName& b) {
                                 return a.code < b.code;
                             }),
              "the lookup below needs the table sorted by code");

constexpr Row kTerminalIdRow = {3, Field::Byte, u"0x%02X\tbTerminalID\r\n"};
std::u16string_view terminalTypeName(std::uint32_t value) {
    return audioTerminalTypeName(static_cast<std::uint16_t>(value));
}

constexpr Row kTerminalTypeRow = {
    4, Field::Word, u"0x%04X\twTerminalType   %s\r\n", {.inlineName = terminalTypeName}};
constexpr Row kAssocRow = {6, Field::Byte, kAssocTerminalRow};
constexpr std::u16string_view kTerminalRow = u"0x%02X\tiTerminal";
constexpr std::u16string_view kChannelNamesAnnotatedRow = u"0x%02X\tiChannelNames";

constexpr Row kInput10Rows[] = {
    kTerminalIdRow,
    kTerminalTypeRow,
    kAssocRow,
    {7, Field::Byte, kNrChannelsRow},
    {8, Field::Word, kChannelConfigRow},
    {10, Field::StringIndex, kChannelNamesAnnotatedRow},
    {11, Field::StringIndex, kTerminalRow},
};

constexpr Row kInput20Rows[] = {
    kTerminalIdRow,
    kTerminalTypeRow,
    kAssocRow,
    {7, Field::Byte, kClockSourceIdRow},
    {8, Field::Byte, kNrChannelsRow},
    {9, Field::DoubleWord, kChannelConfig32Row},
    {13, Field::StringIndex, kChannelNamesAnnotatedRow},
    // The whole 16-bit field through the two-digit literal: a value above
    // 0xFF shows all its digits.
    {14, Field::Word, kControlsRow},
    {16, Field::StringIndex, kTerminalRow},
};

constexpr Row kOutput10Rows[] = {
    kTerminalIdRow,
    kTerminalTypeRow,
    kAssocRow,
    {7, Field::Byte, kSourceIdRow},
    {8, Field::StringIndex, kTerminalRow},
};

constexpr Row kOutput20Rows[] = {
    kTerminalIdRow,
    kTerminalTypeRow,
    kAssocRow,
    {7, Field::Byte, kSourceIdRow},
    {8, Field::Byte, kClockSourceIdRow},
    {9, Field::Word, u"0x%04X\tbmControls\r\n"},
    {11, Field::StringIndex, kTerminalRow},
};

// The exact length and the rows of one release's layout.
struct TerminalLayout {
    std::uint8_t length;
    std::span<const Row> rows;
};

void printTerminal(ReportWriter& writer, ByteView descriptor, const StringList& strings,
                   std::u16string_view title, LengthWording wording, TerminalLayout audio10,
                   TerminalLayout audio20) {
    printBlockTitle(writer, title);
    const TerminalLayout* layout = nullptr;
    if (writer.bcdADC == kAudio10) {
        layout = &audio10;
    } else if (writer.bcdADC == kAudio20) {
        layout = &audio20;
    } else {
        printErrorClose(writer, descriptor);
        return;
    }
    if (descriptor.u8(0) != layout->length) {
        printLengthFailure(writer, descriptor, wording);
        return;
    }
    printValueHeader(writer, descriptor);
    printRows(writer, descriptor, layout->rows, strings);
    printNormalClose(writer, descriptor);
}

}  // namespace

std::u16string_view audioTerminalTypeName(std::uint16_t terminalType) {
    const auto* found = std::lower_bound(
        std::begin(audio_terminal_types), std::end(audio_terminal_types), terminalType,
        [](const TerminalTypeName& entry, std::uint16_t code) { return entry.code < code; });
    if (found != std::end(audio_terminal_types) && found->code == terminalType) {
        return found->name;
    }
    return {};
}

void printAcInputTerminal(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printTerminal(writer, descriptor, strings, u"AC Input Terminal Descriptor:\r\n",
                  LengthWording::ErrorLength, {12, kInput10Rows}, {17, kInput20Rows});
}

void printAcOutputTerminal(ReportWriter& writer, ByteView descriptor, const StringList& strings) {
    printTerminal(writer, descriptor, strings, u"AC Output Terminal Descriptor:\r\n",
                  LengthWording::ErrorSize, {9, kOutput10Rows}, {12, kOutput20Rows});
}

}  // namespace kavrolen
