// SPDX-License-Identifier: Apache-2.0
// The Audio Control dispatch: the type and length checks, the choice of
// decoder by subtype and audio class release, and walks through an Audio
// Control interface that show the release a header leaves for the
// descriptors after it.
#include <gtest/gtest.h>

#include <vector>

#include "ac_test_support.h"
#include "report/descriptor_walker.h"

namespace kavrolen {
namespace {

using namespace test;

TEST(AudioControlDispatch, TypeAndLengthChecks) {
    const std::string unknownHead =
        "Unknown Descriptor: \n------------------------------\n\nValue\tValuename\n";
    // A class-specific endpoint descriptor is not decoded in this interface.
    EXPECT_EQ(decodeAc(0x0100, "07 25 01 00 00 00 00"),
              expectedText(unknownHead + "0x07\tbLength\n0x25\tbDescriptorType\n" +
                           dumpOf("07 25 01 00 00 00 00") + "\n"));
    // Too short for a subtype: the failure line, a whole unknown block, and
    // one more empty line.
    EXPECT_EQ(decodeAc(0x0100, "02 24  0A 24 0A"),
              expectedText("ERROR: Invalid descriptor length 0x02\n" + unknownHead +
                           "0x02\tbLength\n0x24\tbDescriptorType\n" + dumpOf("02 24") + "\n\n"));
}

TEST(AudioControlDispatch, DecoderBySubtypeAndRelease) {
    // One 16-byte body for every subtype; wProcessType and wEffectType (offset
    // 4) read 0x0001.
    const auto unit = [](const char* subtype) {
        return std::string("10 24 ") + subtype + " 04 01 00 01 02 02 03 00 00 00 05 00 00";
    };
    struct Choice {
        const char* subtype;
        const char* audio10;
        const char* audio20;
        const char* other;  // under 0 (no header yet) and 0x0110
    };
    const char* unknown = "Unknown Descriptor: ";
    const Choice cases[] = {
        {"00", unknown, unknown, unknown},
        {"01", "AC Interface Header Descriptor:", "AC Interface Header Descriptor:",
         "AC Interface Header Descriptor:"},
        {"02", "AC Input Terminal Descriptor:", "AC Input Terminal Descriptor:",
         "AC Input Terminal Descriptor:"},
        {"03", "AC Output Terminal Descriptor:", "AC Output Terminal Descriptor:",
         "AC Output Terminal Descriptor:"},
        {"04",
         "AC Mixer Unit Descriptor:", "AC Mixer Unit Descriptor:", "AC Mixer Unit Descriptor:"},
        {"05", "AC Selector Unit Descriptor:", "AC Selector Unit Descriptor:",
         "AC Selector Unit Descriptor:"},
        {"06", "AC Feature Unit Descriptor:", "AC Feature Unit Descriptor:",
         "AC Feature Unit Descriptor:"},
        {"07", "AC Up/Down-mix Processing Unit Descriptor:",
         "AC Effect Unit Descriptor (Parametric Equalizer Section)", unknown},
        {"08",
         "AC Extension Unit Descriptor:", "AC Up/Down-mix Processing Unit Descriptor:", unknown},
        {"09", unknown, "AC Extension Unit Descriptor:", unknown},
        {"0A", "AC Clock Source Descriptor:", "AC Clock Source Descriptor:",
         "AC Clock Source Descriptor:"},
        {"0B", "AC Clock Selector Descriptor:", "AC Clock Selector Descriptor:",
         "AC Clock Selector Descriptor:"},
        {"0C", "AC Clock Multiplier Descriptor:", "AC Clock Multiplier Descriptor:",
         "AC Clock Multiplier Descriptor:"},
        {"0D", "AC Sampling Rate Converter Unit Descriptor:",
         "AC Sampling Rate Converter Unit Descriptor:",
         "AC Sampling Rate Converter Unit Descriptor:"},
        {"0E", unknown, unknown, unknown},
        {"FF", unknown, unknown, unknown},
    };
    for (const Choice& c : cases) {
        const std::string bytes = unit(c.subtype);
        EXPECT_EQ(firstLine(decodeAc(0x0100, bytes)), c.audio10) << c.subtype;
        EXPECT_EQ(firstLine(decodeAc(0x0200, bytes)), c.audio20) << c.subtype;
        EXPECT_EQ(firstLine(decodeAc(0x0000, bytes)), c.other) << c.subtype;
        EXPECT_EQ(firstLine(decodeAc(0x0110, bytes)), c.other) << c.subtype;
    }
}

// An Audio Control interface descriptor (class 0x01, subclass 0x01) and the
// class-specific descriptors after it, walked as one buffer.
struct Walk {
    ReportWriter writer;

    std::string run(const std::vector<const char*>& descriptors) {
        std::string hex = "09 04 00 00 00 01 01 00 00";
        for (const char* d : descriptors) {
            hex += std::string(" ") + d;
        }
        // The class state of the interface, also for the time its own decoder
        // does not set it yet.
        writer.currentClass = 0x01;
        writer.currentSubClass = 0x01;
        const auto bytes = hexBytes(hex);
        walkDescriptors(writer, ByteView(bytes.data(), bytes.size()), {});
        return u8(writer.ReportText);
    }
};

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(AudioControlWalk, Audio10InterfaceUsesTheHeadersRelease) {
    const char* header = "0A 24 01 00 01 47 00 02 01 02";
    const char* input = "0C 24 02 01 01 01 00 02 03 00 00 00";
    const char* feature = "0A 24 06 02 01 01 03 04 05 00";
    const char* processing = "0E 24 07 04 04 00 01 02 02 03 00 00 00 00";
    const char* extension = "0F 24 08 06 34 12 01 05 02 03 00 00 01 0F 00";
    const char* output = "09 24 03 03 01 03 00 02 00";
    Walk walk;
    const std::string report = walk.run({header, input, feature, processing, extension, output});
    // Each block as the descriptor gives it under Audio 1.0 on its own.
    std::string blocks;
    for (const char* d : {header, input, feature, processing, extension, output}) {
        blocks += decodeAc(0x0100, d);
    }
    EXPECT_TRUE(endsWith(report, blocks)) << report;
    EXPECT_NE(report.find("AC Reverberation Processing Unit Descriptor:"), std::string::npos);
    EXPECT_EQ(walk.writer.bcdADC, 0x0100);
}

TEST(AudioControlWalk, ReleaseCarriesOverFailuresAndChanges) {
    // A 2.0 header of the wrong length still sets the release: the terminal
    // after it is read with the 2.0 layout. A later header with release 1.1
    // leaves the units after it undecoded, while a clock source is still read.
    const char* badHeader = "0A 24 01 00 02 08 3C 01 05 00";
    const char* input = "11 24 02 01 01 02 00 28 02 03 01 00 00 00 55 01 00";
    const char* tooShort = "02 24";
    const char* header11 = "09 24 01 10 01 1E 00 01 01";
    const char* feature = "0A 24 06 02 01 01 03 04 05 00";
    const char* processing = "0E 24 07 04 04 00 01 02 02 03 00 00 00 00";
    const char* clock = "08 24 0A 01 03 07 02 00";
    Walk walk;
    const std::string report =
        walk.run({badHeader, input, tooShort, header11, feature, processing, clock});
    const std::string expected =
        decodeAc(0x0000, badHeader) + decodeAc(0x0200, input) + decodeAc(0x0200, tooShort) +
        decodeAc(0x0200, header11) +
        expectedText(title("AC Feature Unit Descriptor:") + dumpOf(feature) + "\n") +
        expectedText(
            "Unknown Descriptor: \n------------------------------\n\nValue\tValuename\n"
            "0x0E\tbLength\n0x24\tbDescriptorType\n" +
            dumpOf(processing) + "\n") +
        decodeAc(0x0110, clock);
    EXPECT_TRUE(endsWith(report, expected)) << report;
    EXPECT_NE(report.find("0x155\tbmControls"), std::string::npos);
    EXPECT_EQ(walk.writer.bcdADC, 0x0110);
}

}  // namespace
}  // namespace kavrolen
