// SPDX-License-Identifier: Apache-2.0
// The MIDI Streaming decoders, reached through decodeDescriptor with the state
// a MIDI Streaming interface leaves (class 0x01, subclass 0x03). No audio class
// version is set: these decoders have one layout and do not look at it.
#include <gtest/gtest.h>

#include "report/descriptor_walker.h"
#include "report_blocks.h"
#include "test_support.h"

namespace kavrolen {
namespace {

using test::crlf;
using test::firstLine;
using test::hexBytes;
using test::openingRows;
using test::title;
using test::u8;
using test::unknownBlock;

struct MsCase {
    const char* name;
    bool hexDumps;
    const char* bytes;  // the descriptor and whatever follows it in the walked buffer
    std::string expected;
};

const StringList kStrings = {
    {3, 0x0409, 0, 0, u"MIDI In"},
    {4, 0x0409, 0, 0, u"MIDI Out"},
    {5, 0x0409, 0, 0, u"Synth"},
    {5, 0x040C, 0, 0, u"Synthe"},
};

void expectBlocks(const MsCase* begin, const MsCase* end) {
    for (const MsCase* c = begin; c != end; ++c) {
        ReportWriter writer;
        writer.currentClass = 0x01;
        writer.currentSubClass = 0x03;
        writer.hexDumpsEnabled = c->hexDumps;
        const auto bytes = hexBytes(c->bytes);
        decodeDescriptor(writer, ByteView(bytes.data(), bytes.size()), kStrings);
        EXPECT_EQ(u8(writer.ReportText), u8(crlf(c->expected))) << c->name;
    }
}

TEST(MsInterfaceDescriptors, HeaderAndJacks) {
    const MsCase cases[] = {
        {"header", true, "07 24 01 00 01 4F 00",
         title("MS Interface Header Descriptor:") + openingRows("0x07", "0x24", "0x01") +
             "0x0100\tbcdMSC\n0x004F\twTotalLength\n"
             "Hex dump: \n0x07 0x24 0x01 0x00 0x01 0x4F 0x00 \n\n"},
        {"header of 8 bytes", false, "08 24 01 00 01 4F 00 00",
         title("MS Interface Header Descriptor:") +
             "ERROR: Invalid descriptor length 0x08\n"
             "Hex dump: \n0x08 0x24 0x01 0x00 0x01 0x4F 0x00 0x00 \n\n"},
        {"IN jack", false, "06 24 02 02 07 03",
         title("MS MIDI IN Jack Descriptor:") + openingRows("0x06", "0x24", "0x02") +
             "0x02\tbJackType\n0x07\tbJackID\n0x03\tiJack   (MIDI In)\n\n"},
        {"IN jack of 7 bytes", false, "07 24 02 02 07 03 00",
         title("MS MIDI IN Jack Descriptor:") +
             "ERROR: Invalid descriptor length 0x07\n"
             "Hex dump: \n0x07 0x24 0x02 0x02 0x07 0x03 0x00 \n\n"},
        {"OUT jack, one pin", true, "09 24 03 02 04 01 0A 0B 04",
         title("MS MIDI OUT Jack Descriptor:") + openingRows("0x09", "0x24", "0x03") +
             "0x02\tbJackType\n0x04\tbJackID\n0x01\tbNrInputPins\n"
             "0x0A\tbaSourceID(1)\n0x0B\tBaSourcePin(1)\n0x04\tiJack   (MIDI Out)\n"
             "Hex dump: \n0x09 0x24 0x03 0x02 0x04 0x01 0x0A 0x0B 0x04 \n\n"},
        {"OUT jack, two pins", false, "0B 24 03 01 05 02 0A 0B 0C 0D 00",
         title("MS MIDI OUT Jack Descriptor:") + openingRows("0x0B", "0x24", "0x03") +
             "0x01\tbJackType\n0x05\tbJackID\n0x02\tbNrInputPins\n"
             "0x0A\tbaSourceID(1)\n0x0B\tBaSourcePin(1)\n0x0C\tbaSourceID(2)\n"
             "0x0D\tBaSourcePin(2)\n0x00\tiJack\n\n"},
        {"OUT jack of 7 bytes", false, "07 24 03 01 03 00 00",
         title("MS MIDI OUT Jack Descriptor:") +
             "ERROR: Invalid descriptor length 0x07\n"
             "Hex dump: \n0x07 0x24 0x03 0x01 0x03 0x00 0x00 \n\n"},
    };
    expectBlocks(std::begin(cases), std::end(cases));
}

TEST(MsInterfaceDescriptors, Element) {
    const MsCase cases[] = {
        {"two capability bytes", true, "0E 24 04 05 01 01 01 01 00 00 02 10 04 05",
         title("MS Element Descriptor:") + openingRows("0x0E", "0x24", "0x04") +
             "0x05\tbElementID\n0x01\tbNrInputPins\n0x01\tbaSourceID(1)\n0x01\tBaSourcePin(1)\n"
             "0x01\tbNrOutputPins\n0x00\tbInTerminalLink\n0x00\tbOutTerminalLink\n"
             "0x02\tbElCapsSize\nbmElementCaps: \n0x10 0x04 \n0x05\tiElement   (Synth)\n"
             "Hex dump: \n0x0E 0x24 0x04 0x05 0x01 0x01 0x01 0x01 0x00 0x00 \n"
             "0x02 0x10 0x04 0x05 \n\n"},
        // bElCapsSize says 3 but no byte lies between it and iElement.
        {"empty capability range", false, "0A 24 04 05 00 01 02 03 03 06",
         title("MS Element Descriptor:") + openingRows("0x0A", "0x24", "0x04") +
             "0x05\tbElementID\n0x00\tbNrInputPins\n0x01\tbNrOutputPins\n0x02\tbInTerminalLink\n"
             "0x03\tbOutTerminalLink\n0x03\tbElCapsSize\nbmElementCaps: \n0x06\tiElement\n\n"},
        {"7 bytes", false, "07 24 04 05 00 01 00",
         title("MS Element Descriptor:") + "ERROR: Invalid descriptor length 0x07\n"
                                           "Hex dump: \n0x07 0x24 0x04 0x05 0x00 0x01 0x00 \n\n"},
    };
    expectBlocks(std::begin(cases), std::end(cases));
}

TEST(MsEndpointDescriptor, BulkDataEndpoint) {
    const MsCase cases[] = {
        {"two jacks", true, "06 25 01 02 01 03",
         title("MS Bulk Data Endpoint Descriptor:") + openingRows("0x06", "0x25", "0x01") +
             "0x02\tbNumEmbMIDIJack\n0x01\tbaAssocJackID(1)\n0x03\tbaAssocJackID(2)\n"
             "Hex dump: \n0x06 0x25 0x01 0x02 0x01 0x03 \n\n"},
        {"4 bytes", false, "04 25 01 00",
         title("MS Bulk Data Endpoint Descriptor:") + "ERROR: Invalid descriptor length 0x04\n" +
             unknownBlock("0x04", "0x25", "0x04 0x25 0x01 0x00 ") + "\n"},
        {"3 bytes", false, "03 25 01",
         "ERROR: Invalid descriptor length 0x03\n" +
             unknownBlock("0x03", "0x25", "0x03 0x25 0x01 ") + "\n"},
        {"subtype 2", false, "05 25 02 01 01",
         unknownBlock("0x05", "0x25", "0x05 0x25 0x02 0x01 0x01 ")},
    };
    expectBlocks(std::begin(cases), std::end(cases));
}

TEST(MidiStreamingDescriptor, DispatchFailures) {
    const MsCase cases[] = {
        {"interface descriptor of 3 bytes", false, "03 24 01",
         "ERROR: Invalid descriptor length 0x03\n" +
             unknownBlock("0x03", "0x24", "0x03 0x24 0x01 ") + "\n"},
        {"interface subtype 5", false, "04 24 05 00",
         unknownBlock("0x04", "0x24", "0x04 0x24 0x05 0x00 ")},
        {"interface subtype 0", false, "04 24 00 00",
         unknownBlock("0x04", "0x24", "0x04 0x24 0x00 0x00 ")},
        {"type 0x21", false, "04 21 01 00", unknownBlock("0x04", "0x21", "0x04 0x21 0x01 0x00 ")},
    };
    expectBlocks(std::begin(cases), std::end(cases));
}

TEST(MidiStreamingDescriptor, CountsRunPastBLengthButNotPastTheBuffer) {
    const MsCase cases[] = {
        // bNrInputPins 2 in a 9-byte jack: the second pair and iJack come from
        // the bytes after it.
        {"OUT jack reads on", false, "09 24 03 01 05 02 0A 0B 0C 0D 03 06 24 02",
         title("MS MIDI OUT Jack Descriptor:") + openingRows("0x09", "0x24", "0x03") +
             "0x01\tbJackType\n0x05\tbJackID\n0x02\tbNrInputPins\n"
             "0x0A\tbaSourceID(1)\n0x0B\tBaSourcePin(1)\n0x0C\tbaSourceID(2)\n"
             "0x0D\tBaSourcePin(2)\n0x03\tiJack   (MIDI In)\n\n"},
        {"OUT jack stops at the end of the buffer", false, "09 24 03 01 05 C8 0A 0B 0C 0D",
         title("MS MIDI OUT Jack Descriptor:") + openingRows("0x09", "0x24", "0x03") +
             "0x01\tbJackType\n0x05\tbJackID\n0xC8\tbNrInputPins\n"
             "0x0A\tbaSourceID(1)\n0x0B\tBaSourcePin(1)\n0x0C\tbaSourceID(2)\n"
             "0x0D\tBaSourcePin(2)\n"
             "ERROR: Descriptor data ended before offset 10 of the descriptor\n"
             "Hex dump: \n0x09 0x24 0x03 0x01 0x05 0xC8 0x0A 0x0B 0x0C \n\n"},
        // Three input pins in a 10-byte element: its fields after the pairs
        // lie beyond bLength and the buffer ends inside them.
        {"element stops at the end of the buffer", false, "0A 24 04 05 03 01 01 02 01 06 07",
         title("MS Element Descriptor:") + openingRows("0x0A", "0x24", "0x04") +
             "0x05\tbElementID\n0x03\tbNrInputPins\n0x01\tbaSourceID(1)\n0x01\tBaSourcePin(1)\n"
             "0x02\tbaSourceID(2)\n0x01\tBaSourcePin(2)\n0x06\tbaSourceID(3)\n0x07\tBaSourcePin(3)"
             "\n"
             "ERROR: Descriptor data ended before offset 11 of the descriptor\n"
             "Hex dump: \n0x0A 0x24 0x04 0x05 0x03 0x01 0x01 0x02 0x01 0x06 \n\n"},
        {"bulk endpoint stops at the end of the buffer", false, "05 25 01 03 01 02",
         title("MS Bulk Data Endpoint Descriptor:") + openingRows("0x05", "0x25", "0x01") +
             "0x03\tbNumEmbMIDIJack\n0x01\tbaAssocJackID(1)\n0x02\tbaAssocJackID(2)\n"
             "ERROR: Descriptor data ended before offset 6 of the descriptor\n"
             "Hex dump: \n0x05 0x25 0x01 0x03 0x01 \n\n"},
    };
    expectBlocks(std::begin(cases), std::end(cases));
}

// A MIDI 1.0 streaming interface has the 9-byte endpoint form whatever the
// release of its audio function (USB MIDI 1.0 §6.2.1): in a device of Audio
// 2.0 or 3.0 its bulk endpoints and their MS endpoint descriptors read as in
// one of Audio 1.0, in the default and the extended report. Lengths no class
// gives a MIDI endpoint keep their error; 7 bytes is the standard form.
TEST(MsEndpointDescriptor, TheNineByteFormWhateverTheAudioRelease) {
    const std::vector<std::uint8_t> bulk =
        hexBytes("09 05 01 02 40 00 00 00 00  05 25 01 01 01  09 05 81 02 40 00 00 00 00");
    const auto walked = [](const std::vector<std::uint8_t>& bytes, std::uint16_t release,
                           bool extended) {
        ReportWriter writer;
        writer.currentClass = 0x01;
        writer.currentSubClass = 0x03;
        writer.bcdADC = release;
        writer.extendedReport = extended;
        return test::walk(writer, bytes, kStrings);
    };
    const std::string audio10 = walked(bulk, 0x0100, false);
    EXPECT_EQ(audio10.find("ERROR"), std::string::npos) << audio10;
    EXPECT_EQ(firstLine(audio10), "Endpoint Descriptor (Audio):");
    EXPECT_NE(audio10.find("0x00\tbRefresh\r\n0x00\tbSynchAddress\r\n"), std::string::npos);
    EXPECT_NE(audio10.find("MS Bulk Data Endpoint Descriptor:"), std::string::npos);
    for (const std::uint16_t release : {0x0200, 0x0300}) {
        for (const bool extended : {false, true}) {
            EXPECT_EQ(walked(bulk, release, extended), walked(bulk, 0x0100, extended))
                << std::hex << release << (extended ? " extended" : "");
        }
    }

    // The standard form of MIDI 2.0, and a length of neither form.
    const std::string standard = walked(hexBytes("07 05 01 02 40 00 00"), 0x0200, false);
    EXPECT_EQ(firstLine(standard), "Endpoint Descriptor:");
    EXPECT_EQ(standard.find("ERROR"), std::string::npos) << standard;
    const std::string eight = walked(hexBytes("08 05 01 02 40 00 00 00"), 0x0200, false);
    EXPECT_NE(eight.find("ERROR: Invalid descriptor length 0x08"), std::string::npos) << eight;
    // An Audio 2.0 streaming interface has no 9-byte form.
    ReportWriter streaming;
    streaming.currentClass = 0x01;
    streaming.currentSubClass = 0x02;
    streaming.bcdADC = 0x0200;
    const std::string nine = test::walk(streaming, hexBytes("09 05 01 01 40 00 01 00 00"));
    EXPECT_NE(nine.find("ERROR: Invalid descriptor length 0x09"), std::string::npos) << nine;
}

}  // namespace
}  // namespace kavrolen
