// SPDX-License-Identifier: Apache-2.0
// The table rows that decoders are written in: how each kind of field is read
// and what each kind of words adds to its line.
#include "report/field_rows.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kavrolen::rows {
namespace {

using test::crlf;
using test::hexBytes;
using test::u8;

constexpr CodeName kColours[] = {{1, u"Red"}, {2, u"Green"}};
constexpr std::u16string_view kBitNames[] = {u"Zero", u"", u"Two"};
constexpr std::u16string_view kControlNames[] = {u"Enable", u"Mode"};

std::u16string_view evenOrOdd(std::uint32_t value) {
    return value % 2 == 0 ? u"(even)" : u"(odd)";
}

void doubled(ReportWriter& writer, ByteView field, std::uint32_t value) {
    appendFormat(writer, u" [%u bytes, twice %u]", static_cast<std::uint32_t>(field.size()),
                 value * 2);
}

std::string rowText(const Row& row, std::string_view hex, const StringList& strings = {}) {
    ReportWriter writer;
    const auto bytes = hexBytes(hex);
    printRow(writer, ByteView(bytes.data(), bytes.size()), row, strings);
    return u8(writer.ReportText);
}

TEST(FieldRows, EachFieldAndEachKindOfWords) {
    StringDescriptorEntry name;
    name.index = 2;
    name.languageId = 0x0409;
    name.text = u"Camera";
    const StringList strings = {name};
    struct Case {
        const char* name;
        Row row;
        const char* bytes;
        const char* expected;
    };
    const Case cases[] = {
        {"byte, whole-line literal", {1, Field::Byte, u"0x%02X\tbA\r\n"}, "00 7F", "0x7F\tbA\n"},
        {"word, little-endian at an odd offset",
         {1, Field::Word, u"0x%04X\twA\r\n"},
         "00 34 12",
         "0x1234\twA\n"},
        {"triple", {0, Field::Triple, u"0x%06X\tbmA\r\n"}, "01 02 03", "0x030201\tbmA\n"},
        {"double word",
         {0, Field::DoubleWord, u"0x%08X\tdwA\r\n"},
         "78 56 34 12",
         "0x12345678\tdwA\n"},
        {"string index with its text",
         {0, Field::StringIndex, u"0x%02X\tiA"},
         "02",
         "0x02\tiA   (Camera)\n"},
        {"inline name through %s",
         {0, Field::Byte, u"0x%02X\tbA %s\r\n", {.inlineName = evenOrOdd}},
         "03",
         "0x03\tbA (odd)\n"},
        {"unit with the value in decimal",
         {0, Field::Word, u"0x%04X\twA", {.unit = u"   (%u Hz)"}},
         "44 AC",
         "0xAC44\twA   (44100 Hz)\n"},
        {"listed name",
         {0, Field::Byte, u"0x%02X\tbA", {.names = kColours}},
         "02",
         "0x02\tbA   (Green)\n"},
        {"unlisted value has no name",
         {0, Field::Byte, u"0x%02X\tbA", {.names = kColours}},
         "09",
         "0x09\tbA\n"},
        {"custom words see the field's bytes",
         {0, Field::Word, u"0x%04X\twA", {.custom = doubled}},
         "05 00",
         "0x0005\twA [2 bytes, twice 10]\n"},
        {"a line per set bit; unnamed and unlisted bits are reserved",
         {0, Field::Byte, u"0x%02X\tbmA", {.bits = kBitNames}},
         "87",
         "0x87\tbmA\n   D0: Zero\n   D1: Reserved\n   D2: Two\n   D7: Reserved\n"},
        {"two-bit controls",
         {0, Field::Byte, u"0x%02X\tbmControls", {.controls = kControlNames}},
         "39",
         "0x39\tbmControls\n   Enable Control (D1..0): read-only\n"
         "   Mode Control (D3..2): invalid (10b)\n   Reserved Control (D5..4): host "
         "programmable\n"},
        {"GUID",
         {0, Field::Guid, u"%s\tguidFormat"},
         "59 55 59 32 00 00 10 00 80 00 00 AA 00 38 9B 71",
         "{32595559-0000-0010-8000-00AA00389B71}\tguidFormat\n"},
        {"UUID, read in byte order",
         {0, Field::Uuid, u"%s\tbGUID\r\n"},
         "59 55 59 32 00 00 10 00 80 00 00 AA 00 38 9B 71",
         "{59555932-0000-1000-8000-00AA00389B71}\tbGUID\n"},
        {"release words",
         {0, Field::Word, u"0x%04X\tbcdUVC", {.custom = printReleaseWords}},
         "10 01",
         "0x0110\tbcdUVC   (1.10)\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowText(c.row, c.bytes, strings), u8(crlf(c.expected))) << c.name;
    }
}

TEST(FieldRows, FieldBeyondTheViewEndsTheBlock) {
    const auto bytes = hexBytes("01 02 03");
    ReportWriter writer;
    EXPECT_THROW(printRow(writer, ByteView(bytes.data(), bytes.size()),
                          {2, Field::Word, u"0x%04X\twA\r\n"}, {}),
                 DescriptorDataEnded);
    EXPECT_THROW(printRow(writer, ByteView(bytes.data(), bytes.size()),
                          {0, Field::Guid, u"%s\tguid\r\n"}, {}),
                 DescriptorDataEnded);
    EXPECT_TRUE(writer.ReportText.empty());
}

TEST(FieldRows, BitmapOfAnyWidth) {
    const auto bytes = hexBytes("0F 00 01 80 00");
    ReportWriter writer;
    printBitmapRow(writer, ByteView(bytes.data(), bytes.size()), 1, 3, u"bmControls", kBitNames);
    EXPECT_EQ(u8(writer.ReportText),
              u8(crlf("0x800100\tbmControls\n   D8: Reserved\n   D23: Reserved\n")));
}

TEST(FieldRows, LengthChecksOfABlock) {
    const auto shortOne = hexBytes("04 24 01 00");
    ReportWriter writer;
    EXPECT_FALSE(printBlockOpening(writer, ByteView(shortOne.data(), shortOne.size()), u"T:\r\n",
                                   Header::ClassSpecific, 5));
    EXPECT_EQ(
        u8(writer.ReportText),
        u8(crlf("T:\n------------------------------\n\n"
                "ERROR: Invalid descriptor length 0x04\nHex dump: \n0x04 0x24 0x01 0x00 \n\n")));
    writer.ReportText.clear();
    EXPECT_FALSE(requireLength(writer, ByteView(shortOne.data(), shortOne.size()), 6));
    EXPECT_EQ(u8(writer.ReportText),
              u8(crlf("ERROR: Descriptor too short for its counts (0x04 bytes, at least 6 needed)\n"
                      "Hex dump: \n0x04 0x24 0x01 0x00 \n\n")));
}

// A family of layouts as the decoders write them: rows, an exact length, one
// subtype with a layout per release, a decoder of its own and a tail that
// ends the block itself.
constexpr Row kOneRow[] = {{3, Field::Byte, u"0x%02X\tbA\r\n"}};
void ownDecoder(ReportWriter& writer, ByteView, const StringList&) {
    writer.ReportText.append(u"own decoder\r\n");
}
bool closingTail(ReportWriter& writer, ByteView, const StringList&) {
    writer.ReportText.append(u"tail\r\n");
    return false;
}
constexpr SubtypeLayout kFamily[] = {
    {0x01, u"AtLeast:\r\n", 4, kOneRow},
    {0x02, u"Exactly:\r\n", exactly(4), kOneRow},
    {0x03, u"First:\r\n", 4, kOneRow, nullptr, {0x0100, 0x0100}},
    {0x03, u"Later:\r\n", 4, kOneRow, nullptr, {0x0200, 0x0210}},
    decodedBy(0x04, ownDecoder),
    {0x05, u"Tail:\r\n", 4, kOneRow, closingTail},
};

TEST(FieldRows, SubtypeDispatchPicksTheLayoutOfTheReleaseInForce) {
    struct Case {
        const char* name;
        const char* bytes;
        std::uint16_t release;
        bool matched;
        const char* text;  // a part of the text; empty when nothing may be printed
    };
    const Case cases[] = {
        {"at least: longer", "05 24 01 07 00", 0, true, "AtLeast:\n"},
        {"at least: the row", "04 24 01 07", 0, true, "0x07\tbA\n\n"},
        {"at least: shorter", "03 24 01", 0, true, "ERROR: Invalid descriptor length 0x03\n"},
        {"exactly: longer", "05 24 02 07 00", 0, true, "ERROR: Invalid descriptor length 0x05\n"},
        {"exactly: its length", "04 24 02 07", 0, true, "0x07\tbA\n"},
        {"release: the first", "04 24 03 07", 0x0100, true, "First:\n"},
        {"release: the last of a range", "04 24 03 07", 0x0210, true, "Later:\n"},
        {"release: between the two", "04 24 03 07", 0x0150, false, ""},
        {"release: after both", "04 24 03 07", 0x0300, false, ""},
        {"own decoder", "04 24 04 07", 0, true, "own decoder\n"},
        {"no layout of the subtype", "04 24 06 07", 0, false, ""},
        {"too short for a subtype", "02 24", 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto bytes = hexBytes(c.bytes);
        ReportWriter writer;
        writer.hexDumpsEnabled = false;
        EXPECT_EQ(printBySubtype(writer, ByteView(bytes.data(), bytes.size()), {}, kFamily,
                                 Header::ClassSpecific, c.release),
                  c.matched);
        const std::string text = u8(writer.ReportText);
        if (*c.text == '\0') {
            EXPECT_EQ(text, "");
        } else {
            EXPECT_NE(text.find(u8(crlf(c.text))), std::string::npos) << text;
        }
    }
    // A tail that closed the block itself gets no second close.
    const auto tailed = hexBytes("04 24 05 07");
    ReportWriter writer;
    writer.hexDumpsEnabled = false;
    printBySubtype(writer, ByteView(tailed.data(), tailed.size()), {}, kFamily,
                   Header::ClassSpecific);
    EXPECT_TRUE(u8(writer.ReportText).ends_with(u8(crlf("0x07\tbA\ntail\n"))))
        << u8(writer.ReportText);
}

TEST(FieldRows, SubtypeDispatchFallsBackToTheUnknownBlock) {
    ReportWriter writer;
    const auto tooShort = hexBytes("02 24");
    printBySubtypeOrUnknown(writer, ByteView(tooShort.data(), tooShort.size()), {}, kFamily,
                            Header::ClassSpecific);
    EXPECT_EQ(u8(writer.ReportText),
              u8(crlf("ERROR: Invalid descriptor length 0x02\nHex dump: \n0x02 0x24 \n\n")));
    writer.ReportText.clear();
    const auto unknown = hexBytes("04 24 06 07");
    printBySubtypeOrUnknown(writer, ByteView(unknown.data(), unknown.size()), {}, kFamily,
                            Header::ClassSpecific);
    EXPECT_TRUE(u8(writer.ReportText).starts_with("Unknown Descriptor: ")) << u8(writer.ReportText);
}

}  // namespace
}  // namespace kavrolen::rows
