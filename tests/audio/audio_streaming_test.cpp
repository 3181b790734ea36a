// SPDX-License-Identifier: Apache-2.0
// The Audio Streaming decoders, reached through decodeDescriptor with the
// state an Audio Streaming interface leaves (class 0x01, subclass 0x02) and the
// audio class version set directly.
#include <gtest/gtest.h>

#include "audio/audio_streaming_decoders.h"
#include "report/descriptor_walker.h"
#include "report_blocks.h"
#include "test_support.h"

namespace kavrolen {
namespace {

using test::crlf;
using test::hexBytes;
using test::openingRows;
using test::title;
using test::u8;
using test::unknownBlock;

struct AsCase {
    const char* name;
    std::uint16_t bcdADC;
    bool hexDumps;
    const char* bytes;  // the descriptor and whatever follows it in the walked buffer
    std::string expected;
};

std::string decodeAs(std::uint16_t bcdADC, bool hexDumps, const char* hex,
                     const StringList& strings = {}) {
    ReportWriter writer;
    writer.currentClass = 0x01;
    writer.currentSubClass = 0x02;
    writer.bcdADC = bcdADC;
    writer.hexDumpsEnabled = hexDumps;
    const auto bytes = hexBytes(hex);
    decodeDescriptor(writer, ByteView(bytes.data(), bytes.size()), strings);
    return u8(writer.ReportText);
}

void expectBlocks(const AsCase* begin, const AsCase* end, const StringList& strings = {}) {
    for (const AsCase* c = begin; c != end; ++c) {
        EXPECT_EQ(decodeAs(c->bcdADC, c->hexDumps, c->bytes, strings), u8(crlf(c->expected)))
            << c->name;
    }
}

TEST(AsGeneral, BothLayoutsAndTheirLengthFailures) {
    const StringList strings = {{5, 0x0409, 0, 0, u"Front pair"}, {5, 0x0407, 0, 0, u"Paar"}};
    const AsCase cases[] = {
        {"Audio 1.0", 0x0100, true, "07 24 01 01 02 01 00",
         title("AS Interface Descriptor:") + openingRows("0x07", "0x24", "0x01") +
             "0x01\tbTerminalLink\n0x02\tbDelay\n0x0001\twFormatTag   (PCM)\n"
             "Hex dump: \n0x07 0x24 0x01 0x01 0x02 0x01 0x00 \n\n"},
        {"Audio 2.0", 0x0200, false, "10 24 01 03 05 01 01 02 03 04 02 33 00 00 80 05",
         title("AS Interface Descriptor:") + openingRows("0x10", "0x24", "0x01") +
             "0x03\tbTerminalLink\n0x05\tbmControls\n0x01\tbFormatType\n0x04030201\tbmFormats\n"
             "0x02\tbNrChannels\n0x80000033\tbmChannelConfig\n"
             "0x05\tiChannelNames   (Front pair)\n\n"},
        {"Audio 1.0 of 8 bytes", 0x0100, false, "08 24 01 01 02 01 00 00",
         title("AS Interface Descriptor:") +
             "ERROR: Invalid descriptor size 0x08\n"
             "Hex dump: \n0x08 0x24 0x01 0x01 0x02 0x01 0x00 0x00 \n\n"},
        {"Audio 2.0 of 7 bytes", 0x0200, false, "07 24 01 01 02 01 00",
         title("AS Interface Descriptor:") + "ERROR: Invalid descriptor size 0x07\n"
                                             "Hex dump: \n0x07 0x24 0x01 0x01 0x02 0x01 0x00 \n\n"},
    };
    expectBlocks(std::begin(cases), std::end(cases), strings);
}

TEST(AsGeneral, FormatTagNames) {
    const struct {
        const char* tagBytes;
        const char* row;
    } cases[] = {
        {"00 00", "0x0000\twFormatTag   (Undefined)\r\n"},
        {"01 00", "0x0001\twFormatTag   (PCM)\r\n"},
        {"02 00", "0x0002\twFormatTag   \r\n"},
        {"01 10", "0x1001\twFormatTag   \r\n"},
    };
    for (const auto& c : cases) {
        const std::string bytes = std::string("07 24 01 01 01 ") + c.tagBytes;
        EXPECT_NE(decodeAs(0x0100, false, bytes.c_str()).find(c.row), std::string::npos) << c.row;
    }
}

TEST(AsFormatType, Audio10Layouts) {
    const AsCase cases[] = {
        {"type I, discrete", 0x0100, false, "0E 24 02 01 02 03 18 02 00 77 01 44 AC 00",
         title("AS Format Type 1 Descriptor:") + openingRows("0x0E", "0x24", "0x02") +
             "0x01\tbFormatType\n0x02\tbNrChannels\n0x03\tbSubframeSize\n"
             "0x18\tbBitResolution   (24 Bits/sample)\n"
             "0x02\tbSamFreqType   (Discrete sampling frequencies)\n"
             "0x017700\ttSamFreq(1)   (96000 Hz)\n0x00AC44\ttSamFreq(2)   (44100 Hz)\n\n"},
        {"type I, continuous", 0x0100, true, "0E 24 02 01 01 02 10 00 40 1F 00 00 EE 02",
         title("AS Format Type 1 Descriptor:") + openingRows("0x0E", "0x24", "0x02") +
             "0x01\tbFormatType\n0x01\tbNrChannels\n0x02\tbSubframeSize\n"
             "0x10\tbBitResolution   (16 Bits/sample)\n"
             "0x00\tbSamFreqType   (Continuous sampling frequency)\n"
             "0x001F40\ttLowerSamFreq   (8000 Hz)\n0x02EE00\ttUpperSamFreq   (192000 Hz)\n"
             "Hex dump: \n0x0E 0x24 0x02 0x01 0x01 0x02 0x10 0x00 0x40 0x1F \n"
             "0x00 0x00 0xEE 0x02 \n\n"},
        {"type II", 0x0100, false, "0C 24 02 02 80 01 00 04 01 80 BB 00",
         title("AS Format Type 2 Descriptor:") + openingRows("0x0C", "0x24", "0x02") +
             "0x02\tbFormatType\n0x0180\twMaxBitRate   (384 kbits/s)\n0x0400\twSamplesPerFrame\n"
             "0x01\tbSamFreqType   (Discrete sampling frequencies)\n"
             "0x00BB80\ttSamFreq(1)   (48000 Hz)\n\n"},
        {"type III", 0x0100, false, "0B 24 02 03 02 02 10 01 44 AC 00",
         title("AS Format Type 3 Descriptor:") + openingRows("0x0B", "0x24", "0x02") +
             "0x03\tbFormatType\n0x02\tbNrChannels\n0x02\tbSubframeSize\n"
             "0x10\tbBitResolution   (16 Bits/sample)\n"
             "0x01\tbSamFreqType   (Discrete sampling frequencies)\n"
             "0x00AC44\ttSamFreq(1)   (44100 Hz)\n\n"},
        {"type I of 9 bytes", 0x0100, false, "09 24 02 01 02 02 10 01 44",
         title("AS Format Type 1 Descriptor:") +
             "Invalid descriptor size 0x09\n"
             "Hex dump: \n0x09 0x24 0x02 0x01 0x02 0x02 0x10 0x01 0x44 \n\n"},
        {"type II of 9 bytes", 0x0100, false, "09 24 02 02 80 01 00 04 00",
         title("AS Format Type 2 Descriptor:") +
             "Invalid descriptor size 0x09\n"
             "Hex dump: \n0x09 0x24 0x02 0x02 0x80 0x01 0x00 0x04 0x00 \n\n"},
        {"type III of 8 bytes", 0x0100, false, "08 24 02 03 02 02 10 01",
         title("AS Format Type 3 Descriptor:") +
             "Invalid descriptor size 0x08\n"
             "Hex dump: \n0x08 0x24 0x02 0x03 0x02 0x02 0x10 0x01 \n\n"},
    };
    expectBlocks(std::begin(cases), std::end(cases));
}

TEST(AsFormatType, Audio20Layout) {
    const AsCase cases[] = {
        {"type I", 0x0200, true, "06 24 02 01 04 18",
         title("AS Format Type 1 Descriptor:") + openingRows("0x06", "0x24", "0x02") +
             "0x01\tbFormatType\n0x04\tbSubslotSize\n0x18\tbBitResolution   (24 Bits/sample)\n"
             "Hex dump: \n0x06 0x24 0x02 0x01 0x04 0x18 \n\n"},
        {"type I of 11 bytes", 0x0200, false, "0B 24 02 01 02 02 10 01 44 AC 00",
         title("AS Format Type 1 Descriptor:") +
             "Invalid descriptor size 0x0B\n"
             "Hex dump: \n0x0B 0x24 0x02 0x01 0x02 0x02 0x10 0x01 0x44 0xAC \n0x00 \n\n"},
        // Types II and III have no Audio 2.0 layout.
        {"type II", 0x0200, false, "0C 24 02 02 80 01 00 04 01 80 BB 00",
         title("AS Format Type 2 Descriptor:") +
             "Hex dump: \n0x0C 0x24 0x02 0x02 0x80 0x01 0x00 0x04 0x01 0x80 \n0xBB 0x00 \n\n"},
        {"type III", 0x0200, false, "06 24 02 03 04 18",
         title("AS Format Type 3 Descriptor:") + "Hex dump: \n0x06 0x24 0x02 0x03 0x04 0x18 \n\n"},
    };
    expectBlocks(std::begin(cases), std::end(cases));
}

TEST(AsDescriptors, DispatchFailures) {
    const AsCase cases[] = {
        // A 2-byte descriptor followed by more data.
        {"AS descriptor below 3 bytes", 0x0100, false, "02 24 09 04",
         "ERROR: Invalid descriptor length 0x02\n" + unknownBlock("0x02", "0x24", "0x02 0x24 ") +
             "\n"},
        {"format descriptor below 4 bytes", 0x0100, false, "03 24 02",
         "ERROR: Invalid descriptor length 0x03\n" +
             unknownBlock("0x03", "0x24", "0x03 0x24 0x02 ") + "\n"},
        {"format type 4", 0x0100, false, "06 24 02 04 00 00",
         unknownBlock("0x06", "0x24", "0x06 0x24 0x02 0x04 0x00 0x00 ")},
        {"AS subtype 3", 0x0100, false, "06 24 03 01 00 00",
         unknownBlock("0x06", "0x24", "0x06 0x24 0x03 0x01 0x00 0x00 ")},
    };
    expectBlocks(std::begin(cases), std::end(cases));
}

TEST(AsDescriptors, UnsupportedVersionPrintsOnlyTitleAndDump) {
    // Wrong lengths for every layout: the version is judged first.
    const AsCase cases[] = {
        {"general before any header", 0x0000, false, "05 24 01 01 01",
         title("AS Interface Descriptor:") + "Hex dump: \n0x05 0x24 0x01 0x01 0x01 \n\n"},
        {"format type I under 0x0110", 0x0110, true, "05 24 02 01 01",
         title("AS Format Type 1 Descriptor:") + "Hex dump: \n0x05 0x24 0x02 0x01 0x01 \n\n"},
        {"format type II under 0x0201", 0x0201, false, "05 24 02 02 01",
         title("AS Format Type 2 Descriptor:") + "Hex dump: \n0x05 0x24 0x02 0x02 0x01 \n\n"},
        {"isochronous endpoint before any header", 0x0000, false, "05 25 01 01 01",
         title("AS Isochronous Data Endpoint Descriptor:") +
             "Hex dump: \n0x05 0x25 0x01 0x01 0x01 \n\n"},
    };
    expectBlocks(std::begin(cases), std::end(cases));
}

TEST(AsIsochronousEndpoint, BothLayoutsAndTheirLengthFailures) {
    const std::string endpointTitle = title("AS Isochronous Data Endpoint Descriptor:");
    const AsCase cases[] = {
        {"Audio 1.0", 0x0100, true, "07 25 01 81 02 34 12",
         endpointTitle + openingRows("0x07", "0x25", "0x01") +
             "0x81\tbmAttributes   (Sampling Frequency)    (MaxPacketsOnly)\n"
             "0x02\tbLockDelayUnits   (Decoded PCM samples)\n0x1234\twLockDelay\n"
             "Hex dump: \n0x07 0x25 0x01 0x81 0x02 0x34 0x12 \n\n"},
        {"Audio 2.0", 0x0200, false, "08 25 01 81 05 01 34 12",
         endpointTitle + openingRows("0x08", "0x25", "0x01") +
             "0x81\tbmAttributes    (MaxPacketsOnly)\n0x05\tbmControls\n"
             "0x01\tbLockDelayUnits   (Milliseconds)\n0x1234\twLockDelay\n\n"},
        // The subtype is not looked at.
        {"Audio 2.0 bits 0 and 1, subtype 2", 0x0200, false, "08 25 02 03 00 00 00 00",
         endpointTitle + openingRows("0x08", "0x25", "0x02") +
             "0x03\tbmAttributes\n0x00\tbmControls\n0x00\tbLockDelayUnits   (Undefined)\n"
             "0x0000\twLockDelay\n\n"},
        {"Audio 1.0 of 8 bytes", 0x0100, false, "08 25 01 00 00 00 00 00",
         endpointTitle + "ERROR: Invalid descriptor size 0x08\n"
                         "Hex dump: \n0x08 0x25 0x01 0x00 0x00 0x00 0x00 0x00 \n\n"},
        {"Audio 2.0 of 7 bytes", 0x0200, false, "07 25 01 00 00 00 00",
         endpointTitle + "ERROR: Invalid descriptor size 0x07\n"
                         "Hex dump: \n0x07 0x25 0x01 0x00 0x00 0x00 0x00 \n\n"},
    };
    expectBlocks(std::begin(cases), std::end(cases));
}

TEST(AsIsochronousEndpoint, Audio10AttributeAndUnitWords) {
    const struct {
        const char* bytes;
        const char* attributesRow;
        const char* unitsRow;
    } cases[] = {
        {"07 25 01 03 00 00 00", "0x03\tbmAttributes   (Sampling Frequency)   (Pitch)\r\n",
         "0x00\tbLockDelayUnits   (Undefined)\r\n"},
        {"07 25 01 82 01 00 00", "0x82\tbmAttributes   (Pitch)    (MaxPacketsOnly)\r\n",
         "0x01\tbLockDelayUnits   (Milliseconds)\r\n"},
        {"07 25 01 7C 03 00 00", "0x7C\tbmAttributes\r\n", "0x03\tbLockDelayUnits\r\n"},
    };
    for (const auto& c : cases) {
        const std::string text = decodeAs(0x0100, false, c.bytes);
        EXPECT_NE(text.find(c.attributesRow), std::string::npos) << c.bytes << "\n" << text;
        EXPECT_NE(text.find(c.unitsRow), std::string::npos) << c.bytes << "\n" << text;
    }
}

TEST(SamplingFrequencies, CountRunsPastBLengthButNotPastTheBuffer) {
    const std::string head = title("AS Format Type 1 Descriptor:") +
                             openingRows("0x0B", "0x24", "0x02") +
                             "0x01\tbFormatType\n0x01\tbNrChannels\n0x02\tbSubframeSize\n"
                             "0x10\tbBitResolution   (16 Bits/sample)\n";
    const AsCase cases[] = {
        // The second frequency comes from the bytes after the descriptor.
        {"reads on into the next descriptor", 0x0100, true,
         "0B 24 02 01 01 02 10 02 44 AC 00 80 BB 00",
         head + "0x02\tbSamFreqType   (Discrete sampling frequencies)\n"
                "0x00AC44\ttSamFreq(1)   (44100 Hz)\n0x00BB80\ttSamFreq(2)   (48000 Hz)\n"
                "Hex dump: \n0x0B 0x24 0x02 0x01 0x01 0x02 0x10 0x02 0x44 0xAC \n0x00 \n\n"},
        // The buffer ends one byte into the third frequency: no half row.
        {"stops at the end of the buffer", 0x0100, false,
         "0B 24 02 01 01 02 10 03 44 AC 00 80 BB 00 11",
         head + "0x03\tbSamFreqType   (Discrete sampling frequencies)\n"
                "0x00AC44\ttSamFreq(1)   (44100 Hz)\n0x00BB80\ttSamFreq(2)   (48000 Hz)\n"
                "ERROR: Descriptor data ended before offset 15 of the descriptor\n"
                "Hex dump: \n0x0B 0x24 0x02 0x01 0x01 0x02 0x10 0x03 0x44 0xAC \n0x00 \n\n"},
        {"continuous range cut short", 0x0100, false, "0B 24 02 01 01 02 10 00 44 AC 00 80",
         head + "0x00\tbSamFreqType   (Continuous sampling frequency)\n"
                "0x00AC44\ttLowerSamFreq   (44100 Hz)\n"
                "ERROR: Descriptor data ended before offset 12 of the descriptor\n"
                "Hex dump: \n0x0B 0x24 0x02 0x01 0x01 0x02 0x10 0x00 0x44 0xAC \n0x00 \n\n"},
    };
    expectBlocks(std::begin(cases), std::end(cases));
}

TEST(SamplingFrequencies, Count255) {
    // The largest count: rows numbered 1 to 255, the last from bytes 770 to 772.
    std::vector<std::uint8_t> bytes = {0x08, 0x24, 0x02, 0x01, 0x02, 0x02, 0x10, 0xFF};
    for (std::uint32_t i = 1; i <= 255; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(i));
        bytes.push_back(0x00);
        bytes.push_back(0x01);
    }
    ReportWriter writer;
    printSamplingFrequencies(writer, ByteView(bytes.data(), bytes.size()), 7);
    const std::string text = u8(writer.ReportText);
    EXPECT_EQ(text.rfind("0xFF\tbSamFreqType   (Discrete sampling frequencies)\r\n", 0), 0u);
    EXPECT_NE(text.find("0x010001\ttSamFreq(1)   (65537 Hz)\r\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("0x0100FF\ttSamFreq(255)   (65791 Hz)\r\n")) << text;
}

}  // namespace
}  // namespace kavrolen
