// SPDX-License-Identifier: Apache-2.0
// The endpoint blocks: the standard form, the Audio 1.0 form chosen by the
// interface's class and audio release, and the SuperSpeed companion that reads
// the transfer type of the standard endpoint before it.
#include <gtest/gtest.h>

#include "report_blocks.h"
#include "test_support.h"

namespace kavrolen {
namespace {

using test::crlf;
using test::decode;
using test::hexBytes;
using test::u8;
using test::walk;

bool contains(const std::string& text, const std::string& lfText) {
    return text.find(u8(crlf(lfText))) != std::string::npos;
}

TEST(EndpointDescriptor, StandardInterruptInEndpoint) {
    ReportWriter writer;
    EXPECT_EQ(decode(writer, hexBytes("07 05 81 03 08 00 0A")),
              u8(crlf("Endpoint Descriptor:\n"
                      "------------------------------\n"
                      "\n"
                      "Value\tValuename\n"
                      "0x07\tbLength\n"
                      "0x05\tbDescriptorType\n"
                      "0x81\tbEndpointAddress   (In-Endpoint)\n"
                      "0x03\tbmAttributes\n"
                      "   Transfer Type:           Interrupt-Transfer\n"
                      "   Synchronization Type:    None\n"
                      "   Usage Type:              Data\n"
                      "0x0008\twMaxPacketSize   (8 Bytes) \n"
                      "0x0A\tbIntervall\n"
                      "Hex dump: \n"
                      "0x07 0x05 0x81 0x03 0x08 0x00 0x0A \n"
                      "\n")));
    EXPECT_EQ(writer.lastEndpointAttributes, 0x03);
}

TEST(EndpointDescriptor, AttributeLinesSpellEveryFieldValue) {
    struct Case {
        const char* bytes;
        const char* lines;
    };
    const Case cases[] = {
        {"07 05 02 00 40 00 00",
         "0x02\tbEndpointAddress   (Out-Endpoint)\n"
         "0x00\tbmAttributes\n"
         "   Transfer Type:           Control-Transfer\n"
         "   Synchronization Type:    None\n"
         "   Usage Type:              Data\n"},
        {"07 05 02 15 40 00 01",
         "0x15\tbmAttributes\n"
         "   Transfer Type:           Isochronous-Transfer\n"
         "   Synchronization Type:    Asynchronous\n"
         "   Usage Type:              Feedback\n"},
        {"07 05 02 2A 40 00 01",
         "0x2A\tbmAttributes\n"
         "   Transfer Type:           Bulk-Transfer\n"
         "   Synchronization Type:    Adaptive\n"
         "   Usage Type:              Implicit\n"},
        {"07 05 02 FF 40 00 01",  // bits 7..6 are not shown
         "0xFF\tbmAttributes\n"
         "   Transfer Type:           Interrupt-Transfer\n"
         "   Synchronization Type:    Synchronous\n"
         "   Usage Type:              Reserved\n"},
    };
    for (const Case& c : cases) {
        ReportWriter writer;
        EXPECT_TRUE(contains(decode(writer, hexBytes(c.bytes)), c.lines)) << c.bytes << "\n"
                                                                          << u8(writer.ReportText);
    }
}

TEST(EndpointDescriptor, MaxPacketSizeByTransferType) {
    struct Case {
        std::uint8_t bmAttributes;
        std::uint16_t wMaxPacketSize;
        const char* row;
    };
    const Case cases[] = {
        {0x05, 0x1400, "0x1400\twMaxPacketSize   (3 x 1024 Bytes per microframe) \n"},
        {0x01, 0x0BFF, "0x0BFF\twMaxPacketSize   (2 x 1023 Bytes per microframe) \n"},
        {0x03, 0x1803, "0x1803\twMaxPacketSize   (4 x 3 Bytes per microframe) \n"},
        {0x03, 0x0400, "0x0400\twMaxPacketSize   (1024 Bytes) \n"},
        {0x01, 0xE3FF, "0xE3FF\twMaxPacketSize   (1023 Bytes) \n"},  // bits 15..13 ignored
        {0x02, 0x0200, "0x0200\twMaxPacketSize   (512 Bytes) \n"},
        {0x02, 0x1200, "0x1200\twMaxPacketSize   (4608 Bytes) \n"},
        {0x00, 0xFFFF, "0xFFFF\twMaxPacketSize   (65535 Bytes) \n"},
    };
    for (const Case& c : cases) {
        ReportWriter writer;
        auto bytes = hexBytes("07 05 01 00 00 00 01");
        bytes[3] = c.bmAttributes;
        bytes[4] = static_cast<std::uint8_t>(c.wMaxPacketSize & 0xFF);
        bytes[5] = static_cast<std::uint8_t>(c.wMaxPacketSize >> 8);
        EXPECT_TRUE(contains(decode(writer, bytes), c.row)) << u8(writer.ReportText);
    }
}

TEST(EndpointDescriptor, AudioFormInAnAudio10Interface) {
    ReportWriter writer;
    writer.currentClass = 0x01;
    writer.currentSubClass = 0x02;
    writer.bcdADC = 0x0100;
    writer.lastEndpointAttributes = 0x02;
    // The whole 16-bit wMaxPacketSize is the size in this form.
    EXPECT_EQ(decode(writer, hexBytes("09 05 01 09 00 14 01 00 00")),
              u8(crlf("Endpoint Descriptor (Audio):\n"
                      "------------------------------\n"
                      "\n"
                      "Value\tValuename\n"
                      "0x09\tbLength\n"
                      "0x05\tbDescriptorType\n"
                      "0x01\tbEndpointAddress   (Out-Endpoint)\n"
                      "0x09\tbmAttributes\n"
                      "   Transfer Type:           Isochronous-Transfer\n"
                      "   Synchronization Type:    Adaptive\n"
                      "   Usage Type:              Data\n"
                      "0x1400\twMaxPacketSize   (5120 Bytes)\n"
                      "0x01\tbIntervall\n"
                      "0x00\tbRefresh\n"
                      "0x00\tbSynchAddress\n"
                      "Hex dump: \n"
                      "0x09 0x05 0x01 0x09 0x00 0x14 0x01 0x00 0x00 \n"
                      "\n")));
    EXPECT_EQ(writer.lastEndpointAttributes, 0x02);
}

TEST(EndpointDescriptor, FormIsChosenByClassAndAudioRelease) {
    struct Case {
        std::uint8_t currentClass;
        std::uint8_t currentSubClass;
        std::uint16_t bcdADC;
        const char* bytes;
        const char* start;
    };
    const char* audio9 = "09 05 81 05 C0 00 01 00 00";
    const char* standard7 = "07 05 81 05 C0 00 01";
    const Case cases[] = {
        {0x01, 0x01, 0x0100, audio9, "Endpoint Descriptor (Audio):\n"},
        {0x01, 0x03, 0x0100, audio9, "Endpoint Descriptor (Audio):\n"},
        {0x01, 0x00, 0x0100, audio9, "Endpoint Descriptor (Audio):\n"},
        {0x01, 0x02, 0x0100, standard7,
         "Endpoint Descriptor (Audio):\n------------------------------\n\n"
         "ERROR: Invalid descriptor length 0x07\n"},
        {0x01, 0x02, 0x0200, standard7,
         "Endpoint Descriptor:\n------------------------------\n\nValue\tValuename\n"},
        {0x01, 0x02, 0x0000, standard7,
         "Endpoint Descriptor:\n------------------------------\n\nValue\tValuename\n"},
        {0x01, 0x02, 0x0200, audio9,
         "Endpoint Descriptor:\n------------------------------\n\n"
         "ERROR: Invalid descriptor length 0x09\n"},
        {0xFF, 0x02, 0x0100, standard7,
         "Endpoint Descriptor:\n------------------------------\n\nValue\tValuename\n"},
    };
    for (const Case& c : cases) {
        ReportWriter writer;
        writer.currentClass = c.currentClass;
        writer.currentSubClass = c.currentSubClass;
        writer.bcdADC = c.bcdADC;
        const std::string text = decode(writer, hexBytes(c.bytes));
        EXPECT_EQ(text.rfind(u8(crlf(c.start)), 0), 0u)
            << int(c.currentClass) << "/" << int(c.currentSubClass) << " bcdADC " << std::hex
            << c.bcdADC << "\n"
            << text;
    }
}

TEST(EndpointDescriptors, WrongLengthGivesTheErrorAndKeepsTheAttributes) {
    struct Case {
        const char* bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"08 05 81 03 08 00 0A 00",
         "Endpoint Descriptor:\n------------------------------\n\n"
         "ERROR: Invalid descriptor length 0x08\n"
         "Hex dump: \n0x08 0x05 0x81 0x03 0x08 0x00 0x0A 0x00 \n\n"},
        {"06 05 81 03 08 00",
         "Endpoint Descriptor:\n------------------------------\n\n"
         "ERROR: Invalid descriptor length 0x06\n"
         "Hex dump: \n0x06 0x05 0x81 0x03 0x08 0x00 \n\n"},
        // The companion's error close has the dump its normal close lacks.
        {"07 30 00 00 00 00 00",
         "SuperSpeed Endpoint Companion Descriptor:\n------------------------------\n\n"
         "ERROR: Invalid descriptor length 0x07\n"
         "Hex dump: \n0x07 0x30 0x00 0x00 0x00 0x00 0x00 \n\n"},
    };
    for (const Case& c : cases) {
        ReportWriter writer;
        writer.lastEndpointAttributes = 0x02;
        EXPECT_EQ(decode(writer, hexBytes(c.bytes)), u8(crlf(c.expected))) << c.bytes;
        EXPECT_EQ(writer.lastEndpointAttributes, 0x02) << c.bytes;
    }
}

TEST(SuperSpeedEndpointCompanion, BlockAfterABulkEndpointHasNoHexDump) {
    ReportWriter writer;
    const std::string text = walk(writer, hexBytes("07 05 81 02 00 04 00  06 30 00 04 00 04"));
    const std::string companion =
        "SuperSpeed Endpoint Companion Descriptor:\n"
        "------------------------------\n"
        "\n"
        "Value\tValuename\n"
        "0x06\tbLength\n"
        "0x30\tbDescriptorType\n"
        "0x00\tbMaxBurst   (1 packet(s))\n"
        "0x04\tbmAttributes   (16 streams)\n"
        "0x0400\twBytesPerInterval   (1024 Bytes)\n"
        "\n";
    const std::string tail = u8(crlf(companion));
    ASSERT_GE(text.size(), tail.size());
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
}

TEST(SuperSpeedEndpointCompanion, StreamsOnlyForBulkEndpoints) {
    struct Case {
        const char* endpointAttributes;
        const char* companion;  // bMaxBurst and bmAttributes
        const char* rows;
    };
    const Case cases[] = {
        {"02", "0F 04", "0x0F\tbMaxBurst   (16 packet(s))\n0x04\tbmAttributes   (16 streams)\n"},
        {"02", "00 00", "0x00\tbMaxBurst   (1 packet(s))\n0x00\tbmAttributes   (no streams)\n"},
        {"02", "00 E1", "0x00\tbMaxBurst   (1 packet(s))\n0xE1\tbmAttributes   (2 streams)\n"},
        {"02", "00 1F",
         "0x00\tbMaxBurst   (1 packet(s))\n0x1F\tbmAttributes   (2147483648 streams)\n"},
        {"01", "00 04", "0x00\tbMaxBurst   (1 packet(s))\n0x04\tbmAttributes\n"},
        {"03", "00 04", "0x00\tbMaxBurst   (1 packet(s))\n0x04\tbmAttributes\n"},
        {"00", "FF 00", "0xFF\tbMaxBurst   (256 packet(s))\n0x00\tbmAttributes\n"},
    };
    for (const Case& c : cases) {
        ReportWriter writer;
        const std::string bytes = std::string("07 05 81 ") + c.endpointAttributes +
                                  " 00 04 01  06 30 " + c.companion + " 00 00";
        EXPECT_TRUE(contains(walk(writer, hexBytes(bytes)),
                             std::string(c.rows) + "0x0000\twBytesPerInterval   (0 Bytes)\n\n"))
            << bytes << "\n"
            << u8(writer.ReportText);
    }
}

TEST(SuperSpeedEndpointCompanion, AudioEndpointLeavesTheLastStandardEndpointInForce) {
    // A bulk endpoint, then an Audio 1.0 streaming interface whose isochronous
    // endpoint is printed in the audio form: the companion still reads bulk.
    ReportWriter writer;
    writer.bcdADC = 0x0100;
    const std::string text = walk(writer, hexBytes("07 05 81 02 00 02 00"
                                                   "  09 04 01 01 01 01 02 00 00"
                                                   "  09 05 01 05 C0 00 01 00 00"
                                                   "  06 30 00 04 00 00"));
    EXPECT_TRUE(contains(text, "Endpoint Descriptor (Audio):\n")) << text;
    EXPECT_TRUE(contains(text, "0x04\tbmAttributes   (16 streams)\n")) << text;
    EXPECT_EQ(writer.lastEndpointAttributes, 0x02);
}

}  // namespace
}  // namespace kavrolen
