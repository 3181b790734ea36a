// SPDX-License-Identifier: Apache-2.0
#include "report/report_writer.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kavrolen {
namespace {

using test::crlf;
using test::hexBytes;
using test::u8;

std::vector<std::uint8_t> descriptorOfLength(std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i);
    }
    if (n > 0) {
        bytes[0] = static_cast<std::uint8_t>(n);
    }
    return bytes;
}

TEST(AppendFormat, ConversionsOfTheReport) {
    struct Case {
        std::u16string expected;
        std::u16string actual;
    };
    const Case cases[] = {
        {u"0x0A", formatText(u"0x%02X", 10)},
        {u"0x1234", formatText(u"0x%02X", 0x1234)},  // a two-digit literal with a 16-bit value
        {u"0x00FF", formatText(u"0x%04X", 0xFF)},
        {u"0x0000001F", formatText(u"0x%08X", 31u)},
        {u"4294967295", formatText(u"%u", 0xFFFFFFFFu)},
        {u"-5 mA", formatText(u"%d mA", -5)},
        {u"500", formatText(u"%d", 500)},
        {u"(abc)", formatText(u"(%s)", u"abc")},
        {u"(ab)", formatText(u"(%s)", std::u16string(u"ab\0cd", 5))},  // text ends at its zero
        {u"100%", formatText(u"100%%")},
        {u"Z", formatText(u"%c", u'Z')},
        {u"1.34", formatText(u"%d.%d", 1, 34)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(u8(c.expected), u8(c.actual));
    }
}

TEST(AppendFormat, LongPiecesAreAppendedWhole) {
    ReportWriter writer;
    const std::u16string longText(5000, u'x');
    appendFormat(writer, u"(%s)", longText);
    EXPECT_EQ(writer.ReportText.size(), 5002u);
}

TEST(ReportWriter, ResetClearsStateButKeepsDeviceBcdUsb) {
    ReportWriter writer;
    EXPECT_TRUE(writer.hexDumpsEnabled);
    writer.ReportText = u"a";
    writer.WholeDumpText = u"b";
    writer.hexDumpsEnabled = false;
    writer.deviceBcdUSB = 0x0200;
    writer.currentClass = 1;
    writer.currentSubClass = 2;
    writer.currentProtocol = 3;
    writer.bcdADC = 0x0100;
    writer.lastEndpointAttributes = 2;
    writer.reset();
    EXPECT_TRUE(writer.ReportText.empty());
    EXPECT_TRUE(writer.WholeDumpText.empty());
    EXPECT_TRUE(writer.hexDumpsEnabled);
    EXPECT_EQ(writer.deviceBcdUSB, 0x0200);
    EXPECT_EQ(writer.currentClass, 0);
    EXPECT_EQ(writer.currentSubClass, 0);
    EXPECT_EQ(writer.currentProtocol, 0);
    EXPECT_EQ(writer.bcdADC, 0);
    EXPECT_EQ(writer.lastEndpointAttributes, 0);
}

TEST(PrintHexDump, LinesOfTenValues) {
    struct Case {
        std::size_t length;
        const char* expected;
    };
    const Case cases[] = {
        {0, "Hex dump: \n"},
        {10, "Hex dump: \n0x0A 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x09 \n"},
        {12, "Hex dump: \n0x0C 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x09 \n0x0A 0x0B \n"},
        {20,
         "Hex dump: \n0x14 0x01 0x02 0x03 0x04 0x05 0x06 0x07 0x08 0x09 \n"
         "0x0A 0x0B 0x0C 0x0D 0x0E 0x0F 0x10 0x11 0x12 0x13 \n"},
    };
    for (const Case& c : cases) {
        ReportWriter writer;
        const auto bytes = descriptorOfLength(c.length);
        printHexDump(writer, ByteView(bytes.data(), bytes.size()));
        EXPECT_EQ(u8(writer.ReportText), u8(crlf(c.expected))) << "length " << c.length;
    }
}

TEST(PrintHexDump, NeverReadsPastTheView) {
    ReportWriter writer;
    const auto bytes = hexBytes("09 04 01");
    printHexDump(writer, ByteView(bytes.data(), bytes.size()));
    EXPECT_EQ(u8(writer.ReportText), u8(crlf("Hex dump: \n0x09 0x04 0x01 \n")));
}

TEST(PrintWholeDescriptorHex, CommasLineBreaksAndTitles) {
    struct Case {
        std::string bytes;
        std::size_t length;
        const char* expected;
    };
    const Case cases[] = {
        {"0A 02 03 04 05 06 07 08 09 10", 10,
         "Whole Configuration Descriptor as hex dump: \n"
         "0x0A, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x10\n\n"},
        {"12 01 00 02 00 00 00 40 6D 04 1D C5 00 01 01 02 03 01", 18,
         "Whole Device Descriptor as hex dump: \n"
         "0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0x6D, 0x04, \n"
         "0x1D, 0xC5, 0x00, 0x01, 0x01, 0x02, 0x03, 0x01\n\n"},
        // An empty walk of a held device descriptor still names its type.
        {"00 01 00 02", 0, "Whole Device Descriptor as hex dump: \n\n"},
        {"", 0, "Whole unknown Descriptor as hex dump: \n\n"},
        {"03 03 41", 3, "Whole String Descriptor as hex dump: \n0x03, 0x03, 0x41\n\n"},
        {"0A 06", 2, "Whole Device Qualifier Descriptor as hex dump: \n0x0A, 0x06\n\n"},
        {"09 07", 2, "Whole Other Speed Configuration Descriptor as hex dump: \n0x09, 0x07\n\n"},
        {"08 0B", 2, "Whole Interface Association Descriptor as hex dump: \n0x08, 0x0B\n\n"},
        {"09 04", 2, "Whole Interface Descriptor as hex dump: \n0x09, 0x04\n\n"},
        {"07 05", 2, "Whole unknown Descriptor as hex dump: \n0x07, 0x05\n\n"},
    };
    for (const Case& c : cases) {
        ReportWriter writer;
        const auto bytes = hexBytes(c.bytes);
        printWholeDescriptorHex(writer, ByteView(bytes.data(), bytes.size()), c.length);
        EXPECT_EQ(u8(writer.WholeDumpText), u8(crlf(c.expected))) << c.bytes;
        EXPECT_TRUE(writer.ReportText.empty());
    }
}

TEST(PrintUnknownDescriptor, DumpsEvenWhenHexDumpsAreOff) {
    ReportWriter writer;
    writer.hexDumpsEnabled = false;
    const auto bytes = hexBytes("04 24 01 02");
    printUnknownDescriptor(writer, ByteView(bytes.data(), bytes.size()));
    EXPECT_EQ(u8(writer.ReportText), u8(crlf("Unknown Descriptor: \n"
                                             "------------------------------\n\n"
                                             "Value\tValuename\n"
                                             "0x04\tbLength\n"
                                             "0x24\tbDescriptorType\n"
                                             "Hex dump: \n"
                                             "0x04 0x24 0x01 0x02 \n"
                                             "\n")));
}

TEST(PrintClassSpecificHeader, ThreeRows) {
    ReportWriter writer;
    const auto bytes = hexBytes("09 24 01");
    printClassSpecificHeader(writer, ByteView(bytes.data(), bytes.size()));
    EXPECT_EQ(u8(writer.ReportText),
              u8(crlf("0x09\tbLength\n0x24\tbDescriptorType\n0x01\tbDescriptorSubtype\n")));
}

TEST(PrintStringAnnotation, EnglishEntriesOfTheIndexOnly) {
    StringList strings;
    strings.push_back({0, 0x0000, 4, 3, std::u16string(u"\x0409")});
    strings.push_back({1, 0x0407, 10, 3, std::u16string(u"Hersteller")});
    strings.push_back({1, 0x0409, 10, 3, std::u16string(u"Maker")});
    strings.push_back({2, 0x0407, 10, 3, std::u16string(u"Nur Deutsch")});
    strings.push_back({1, 0x0409, 10, 3, std::u16string(u"Again")});
    struct Case {
        std::uint8_t index;
        const char* expected;
    };
    const Case cases[] = {
        {0, ""},  // index 0 is never annotated, even though an entry has it
        {1, "   (Maker)   (Again)"},
        {2, ""},  // only in German
        {3, ""},  // no such string
    };
    for (const Case& c : cases) {
        ReportWriter writer;
        printStringAnnotation(writer, strings, c.index);
        EXPECT_EQ(u8(writer.ReportText), c.expected) << "index " << int(c.index);
    }
}

}  // namespace
}  // namespace kavrolen
