// SPDX-License-Identifier: Apache-2.0
// Input and output terminals in both layouts, their two wordings of the
// length failure, an unsupported release, and the terminal type names.
#include <gtest/gtest.h>

#include <span>

#include "ac_test_support.h"
#include "audio/audio_control_decoders.h"

namespace kavrolen {
namespace {

using namespace test;

const std::string kInput = title("AC Input Terminal Descriptor:");
const std::string kOutput = title("AC Output Terminal Descriptor:");

struct TerminalCase {
    const char* name;
    std::uint16_t release;
    const char* bytes;
    std::string expected;
};

void expectCases(std::span<const TerminalCase> cases, const StringList& strings = {},
                 bool hexDumps = true) {
    for (const TerminalCase& c : cases) {
        EXPECT_EQ(decodeAc(c.release, c.bytes, strings, hexDumps), expectedText(c.expected))
            << c.name;
    }
}

TEST(AcTerminals, BothLayouts) {
    // String 5 exists in English; string 4 only in German, so it gets no text.
    StringList strings = {englishString(5, u"Line In"), englishString(4, u"Kanäle")};
    strings[1].languageId = 0x0407;
    const TerminalCase cases[] = {
        {"1.0 input", 0x0100, "0C 24 02 01 01 01 00 02 03 00 04 05",
         kInput + headerRows("0C 24 02") +
             "0x01\tbTerminalID\n0x0101\twTerminalType   (USB Streaming)\n0x00\tbAssocTerminal\n"
             "0x02\tbNrChannels\n0x0003\twChannelConfig\n0x04\tiChannelNames\n"
             "0x05\tiTerminal   (Line In)\n" +
             dumpOf("0C 24 02 01 01 01 00 02 03 00 04 05") + "\n"},
        // bmControls 0x0155 through the two-digit literal shows three digits.
        {"2.0 input", 0x0200, "11 24 02 01 01 02 00 28 02 03 01 00 00 05 55 01 00",
         kInput + headerRows("11 24 02") +
             "0x01\tbTerminalID\n0x0201\twTerminalType   (Microphone)\n0x00\tbAssocTerminal\n"
             "0x28\tbCSourceID\n0x02\tbNrChannels\n0x00000103\tbmChannelConfig\n"
             "0x05\tiChannelNames   (Line In)\n0x155\tbmControls\n0x00\tiTerminal\n" +
             dumpOf("11 24 02 01 01 02 00 28 02 03 01 00 00 05 55 01 00") + "\n"},
        {"1.0 output", 0x0100, "09 24 03 03 01 03 00 02 05",
         kOutput + headerRows("09 24 03") +
             "0x03\tbTerminalID\n0x0301\twTerminalType   (Speaker)\n0x00\tbAssocTerminal\n"
             "0x02\tbSourceID\n0x05\tiTerminal   (Line In)\n" +
             dumpOf("09 24 03 03 01 03 00 02 05") + "\n"},
        // An unlisted type leaves the three blanks of the row alone.
        {"2.0 output", 0x0200, "0C 24 03 03 14 07 00 02 28 05 00 04",
         kOutput + headerRows("0C 24 03") +
             "0x03\tbTerminalID\n0x0714\twTerminalType   \n0x00\tbAssocTerminal\n"
             "0x02\tbSourceID\n0x28\tbCSourceID\n0x0005\tbmControls\n0x04\tiTerminal\n" +
             dumpOf("0C 24 03 03 14 07 00 02 28 05 00 04") + "\n"},
    };
    expectCases(cases, strings);
}

TEST(AcTerminals, WrongLengthOrRelease) {
    // Failures show the raw bytes even with hex dumps off.
    const TerminalCase cases[] = {
        {"1.0 input of 13 bytes", 0x0100, "0D 24 02 01 01 01 00 02 03 00 04 05 00",
         kInput + "ERROR: Invalid descriptor length 0x0D\n" +
             dumpOf("0D 24 02 01 01 01 00 02 03 00 04 05 00") + "\n"},
        {"2.0 input of the 1.0 length", 0x0200, "0C 24 02 01 01 01 00 02 03 00 04 05",
         kInput + "ERROR: Invalid descriptor length 0x0C\n" +
             dumpOf("0C 24 02 01 01 01 00 02 03 00 04 05") + "\n"},
        {"1.0 output of the 2.0 length", 0x0100, "0C 24 03 03 14 07 00 02 28 05 00 04",
         kOutput + "ERROR: Invalid descriptor size 0x0C\n" +
             dumpOf("0C 24 03 03 14 07 00 02 28 05 00 04") + "\n"},
        {"2.0 output of the 1.0 length", 0x0200, "09 24 03 03 01 03 00 02 05",
         kOutput + "ERROR: Invalid descriptor size 0x09\n" + dumpOf("09 24 03 03 01 03 00 02 05") +
             "\n"},
        {"input before any header", 0, "0C 24 02 01 01 01 00 02 03 00 04 05",
         kInput + dumpOf("0C 24 02 01 01 01 00 02 03 00 04 05") + "\n"},
        // No length test under an unsupported release.
        {"short output under release 1.1", 0x0110, "05 24 03 03 01",
         kOutput + dumpOf("05 24 03 03 01") + "\n"},
    };
    expectCases(cases, {}, false);
}

TEST(AudioTerminalTypeName, NamesExactlyTheListedCodes) {
    // The codes that have a name, group by group; every other code has none.
    const std::pair<unsigned, unsigned> named[] = {
        {0x0100, 0x0101}, {0x01FF, 0x01FF}, {0x0200, 0x0206}, {0x0300, 0x0307},
        {0x0400, 0x0405}, {0x0500, 0x0503}, {0x0600, 0x0607}, {0x0700, 0x0713},
    };
    for (unsigned code = 0; code <= 0xFFFF; ++code) {
        bool listed = false;
        for (const auto& [first, last] : named) {
            listed = listed || (code >= first && code <= last);
        }
        const std::u16string_view name = audioTerminalTypeName(static_cast<std::uint16_t>(code));
        if (listed) {
            EXPECT_TRUE(name.size() > 2 && name.front() == u'(' && name.back() == u')')
                << std::hex << code;
        } else {
            EXPECT_TRUE(name.empty()) << std::hex << code;
        }
    }
    const std::pair<std::uint16_t, const char*> spelled[] = {
        {0x0100, "(USB Undefined)"},
        {0x01FF, "(USB Vendor Specific)"},
        {0x0204, "(Omni-directional microphone)"},
        {0x0307, "(Low frequency effects speaker)"},
        {0x0400, "(Bi-driectional Undefined)"},
        {0x0403, "(Speakerphone, no echo reduction)"},
        {0x0503, "(Down Line Phone)"},
        {0x0600, "(Externel Undefined)"},
        {0x0605, "(S/PDIF interface)"},
        {0x0607, "(1394 DV stream)"},
        {0x0701, "(Level Calibration Noise Source)"},
        {0x0706, "(MiniDisk player)"},
        {0x0713, "(Synthesizer)"},
    };
    for (const auto& [code, text] : spelled) {
        EXPECT_EQ(u8(audioTerminalTypeName(code)), text) << std::hex << code;
    }
}

}  // namespace
}  // namespace kavrolen
