// SPDX-License-Identifier: Apache-2.0
// The extended report's HID report descriptor block: items of every kind with
// their words, collections indented by depth, long items, items cut short by
// the end of the bytes, the place of the block after the HID descriptor, and
// the block's buffer in the descriptor model.
#include "report/hid_report_items.h"

#include <gtest/gtest.h>

#include "descriptors/descriptor_model.h"
#include "descriptors/field_recorder.h"
#include "report/descriptor_walker.h"
#include "test_support.h"

namespace kavrolen {
namespace {

using test::crlf;
using test::hexBytes;
using test::u8;

// The rows that printHidReportDescriptor prints for `hex` (between the length
// row and the hex dump), LF line breaks.
std::string itemRows(std::string_view hex) {
    // Each call builds its own writer, so the usage page, the pushed states and the open
    // collections of one case can't reach the next. The interface number is always 0 here, and its
    // row is cut off below along with the title.
    ReportWriter writer;
    const auto bytes = hexBytes(hex);
    printHidReportDescriptor(writer, 0, ByteView(bytes.data(), bytes.size()));
    const std::string text = u8(writer.ReportText);
    // The tab and the line break in the pattern tie the match to the end of the length row. The
    // next search then stops at that row's own line feed, and one past it is the first item row.
    // If the length row were missing, npos + 1 would wrap to 0 and the comparison would show the
    // block from its title on.
    std::size_t from = text.find("\twDescriptorLength\r\n");
    from = text.find('\n', from) + 1;
    // The dump title ends the rows, so an ERROR line printed after the last item still belongs to
    // the result. With no items both positions coincide and the result is empty, which the last
    // case of the table expects.
    const std::size_t to = text.find("Hex dump: \r\n");
    std::string lf;
    for (const char c : text.substr(from, to - from)) {
        if (c != '\r') {
            lf += c;
        }
    }
    return lf;
}

// One descriptor and the exact rows it must print. The bytes are hex pairs separated by spaces,
// the rows use LF and include the ERROR lines, and the name appears only in a failure message.
struct ItemCase {
    const char* name;
    const char* bytes;
    const char* rows;
};

// The first column is the item's data as a little-endian number, with as many hex digits as the
// item has data bytes, or 0x00 when it has none. The low two bits of a short item's prefix give
// the data size, where 3 means four bytes, the next two bits the type and the top four the tag. So
// 0x27 is a global item with four bytes of data, and 0xC0 a main item with none.
TEST(HidReportItems, ItemsAndTheirWords) {
    // Values worked out in the cases: a one-byte Logical Minimum of 0x81 is 129 - 256 = -127,
    // while 0x0000FFFF in four bytes has its sign bit clear and stays 65535. A one-byte Unit
    // Exponent is a signed nibble, so 0x0E is 14 - 16 = -2. The four-byte usage 0x00010038 has its
    // page, 0x0001, in the upper half and the usage 0x38 in the lower. In the cut cases a short
    // item needs 1 + 4 = 5 bytes, a long one 3 + 5 = 8.
    const ItemCase cases[] = {
        {"boot mouse: pages, usages, nesting, main data words",
         "05 01 09 02 A1 01 09 01 A1 00 05 09 19 01 29 03 15 00 25 01 95 03 75 01 81 02 "
         "95 01 75 05 81 03 05 01 09 30 09 31 15 81 25 7F 75 08 95 02 81 06 C0 C0",
         "0x01\tUsage Page   (Generic Desktop)\n"
         "0x02\tUsage   (Mouse)\n"
         "0x01\tCollection   (Application)\n"
         "0x01\t  Usage   (Pointer)\n"
         "0x00\t  Collection   (Physical)\n"
         "0x09\t    Usage Page   (Button)\n"
         "0x01\t    Usage Minimum   (Button 1)\n"
         "0x03\t    Usage Maximum   (Button 3)\n"
         "0x00\t    Logical Minimum   (0)\n"
         "0x01\t    Logical Maximum   (1)\n"
         "0x03\t    Report Count   (3)\n"
         "0x01\t    Report Size   (1)\n"
         "0x02\t    Input   (Data, Variable, Absolute, No Wrap, Linear, Preferred State, No "
         "Null Position, Bit Field)\n"
         "0x01\t    Report Count   (1)\n"
         "0x05\t    Report Size   (5)\n"
         "0x03\t    Input   (Constant, Variable, Absolute, No Wrap, Linear, Preferred State, No "
         "Null Position, Bit Field)\n"
         "0x01\t    Usage Page   (Generic Desktop)\n"
         "0x30\t    Usage   (X)\n"
         "0x31\t    Usage   (Y)\n"
         "0x81\t    Logical Minimum   (-127)\n"
         "0x7F\t    Logical Maximum   (127)\n"
         "0x08\t    Report Size   (8)\n"
         "0x02\t    Report Count   (2)\n"
         "0x06\t    Input   (Data, Variable, Relative, No Wrap, Linear, Preferred State, No Null "
         "Position, Bit Field)\n"
         "0x00\t  End Collection\n"
         "0x00\tEnd Collection\n"},
        // Output and Feature have the volatile bit that Input reserves.
        {"keyboard LEDs and a buffered feature", "05 08 19 01 29 05 91 82 B2 02 01",
         "0x08\tUsage Page   (LED)\n"
         "0x01\tUsage Minimum   (Num Lock)\n"
         "0x05\tUsage Maximum   (Kana)\n"
         "0x82\tOutput   (Data, Variable, Absolute, No Wrap, Linear, Preferred State, No Null "
         "Position, Volatile, Bit Field)\n"
         "0x0102\tFeature   (Data, Variable, Absolute, No Wrap, Linear, Preferred State, No "
         "Null Position, Non Volatile, Buffered Bytes)\n"},
        {"keyboard page names", "05 07 09 04 09 1E 09 27 09 3A 09 45 09 68 09 E0 09 E7 09 59 09 B0",
         "0x07\tUsage Page   (Keyboard/Keypad)\n"
         "0x04\tUsage   (Keyboard a)\n"
         "0x1E\tUsage   (Keyboard 1)\n"
         "0x27\tUsage   (Keyboard 0)\n"
         "0x3A\tUsage   (Keyboard F1)\n"
         "0x45\tUsage   (Keyboard F12)\n"
         "0x68\tUsage   (Keyboard F13)\n"
         "0xE0\tUsage   (Keyboard LeftControl)\n"
         "0xE7\tUsage   (Keyboard Right GUI)\n"
         "0x59\tUsage   (Keypad 1)\n"
         "0xB0\tUsage\n"},
        {"consumer and digitizer pages, a 32-bit usage that names its page",
         "05 0C 0A E9 00 0A CD 00 05 0D 09 22 09 42 0B 38 00 01 00 0B 99 00 0C 00",
         "0x0C\tUsage Page   (Consumer)\n"
         "0x00E9\tUsage   (Volume Increment)\n"
         "0x00CD\tUsage   (Play/Pause)\n"
         "0x0D\tUsage Page   (Digitizers)\n"
         "0x22\tUsage   (Finger)\n"
         "0x42\tUsage   (Tip Switch)\n"
         "0x00010038\tUsage   (Generic Desktop: Wheel)\n"
         "0x000C0099\tUsage   (Consumer)\n"},
        {"vendor and reserved pages", "06 00 FF 09 01 05 13 09 01 06 D0 F1",
         "0xFF00\tUsage Page   (Vendor-defined 0xFF00)\n"
         "0x01\tUsage   (Vendor-defined usage 0x0001)\n"
         "0x13\tUsage Page   (Reserved)\n"
         "0x01\tUsage\n"
         "0xF1D0\tUsage Page   (FIDO Alliance)\n"},
        {"signed globals of every width, unit, report ID",
         "16 00 80 27 FF FF 00 00 35 FF 47 10 27 00 00 55 0E 65 11 85 02",
         "0x8000\tLogical Minimum   (-32768)\n"
         "0x0000FFFF\tLogical Maximum   (65535)\n"
         "0xFF\tPhysical Minimum   (-1)\n"
         "0x00002710\tPhysical Maximum   (10000)\n"
         "0x0E\tUnit Exponent   (-2)\n"
         "0x11\tUnit   (System: SI Linear)\n"
         "0x02\tReport ID   (2)\n"},
        // 0x7 is the largest positive nibble; a 16-bit exponent is signed as is.
        {"unit exponents", "55 07 55 08 56 FE FF",
         "0x07\tUnit Exponent   (7)\n"
         "0x08\tUnit Exponent   (-8)\n"
         "0xFFFE\tUnit Exponent   (-2)\n"},
        // The usage page pushed is back in force after Pop.
        {"push and pop", "05 09 A4 05 01 09 30 B4 09 02 B4",
         "0x09\tUsage Page   (Button)\n"
         "0x00\tPush\n"
         "0x01\tUsage Page   (Generic Desktop)\n"
         "0x30\tUsage   (X)\n"
         "0x00\tPop\n"
         "0x02\tUsage   (Button 2)\n"
         "0x00\tPop   (ERROR: no state was pushed)\n"},
        {"other locals", "39 01 49 02 59 03 79 04 89 05 99 06 A9 01 A9 00",
         "0x01\tDesignator Index   (1)\n"
         "0x02\tDesignator Minimum   (2)\n"
         "0x03\tDesignator Maximum   (3)\n"
         "0x04\tString Index   (4)\n"
         "0x05\tString Minimum   (5)\n"
         "0x06\tString Maximum   (6)\n"
         "0x01\tDelimiter   (Open set)\n"
         "0x00\tDelimiter   (Close set)\n"},
        {"collection kinds", "A1 02 A1 06 A1 07 A1 80 C0 C0 C0 C0",
         "0x02\tCollection   (Logical)\n"
         "0x06\t  Collection   (Usage Modifier)\n"
         "0x07\t    Collection   (Reserved)\n"
         "0x80\t      Collection   (Vendor-defined)\n"
         "0x00\t      End Collection\n"
         "0x00\t    End Collection\n"
         "0x00\t  End Collection\n"
         "0x00\tEnd Collection\n"},
        {"reserved tags of each kind", "D0 F4 C9 01 EC",
         "0x00\tReserved Main Item   (bTag 0xD)\n"
         "0x00\tReserved Global Item   (bTag 0xF)\n"
         "0x01\tReserved Local Item   (bTag 0xC)\n"
         "0x00\tReserved Reserved Item   (bTag 0xE)\n"},
        {"long items, with and without data, inside a collection",
         "A1 01 FE 03 F0 01 02 03 FE 00 10 C0",
         "0x01\tCollection   (Application)\n"
         "0xF0\t  Long Item   (bLongItemTag, 3 bytes of data: 0x01 0x02 0x03)\n"
         "0x10\t  Long Item   (bLongItemTag, 0 bytes of data)\n"
         "0x00\tEnd Collection\n"},
        {"unbalanced collections", "C0 A1 01 A1 00",
         "ERROR: End Collection without an open Collection\n"
         "0x00\tEnd Collection\n"
         "0x01\tCollection   (Application)\n"
         "0x00\t  Collection   (Physical)\n"
         "ERROR: 2 Collection items are not closed by End Collection\n"},
        // A cut item ends the items: nothing after it is read as an item.
        {"short item cut by the end", "05 01 27 FF FF",
         "0x01\tUsage Page   (Generic Desktop)\n"
         "ERROR: Item at offset 2 needs 5 bytes, only 3 are left: 0x27 0xFF 0xFF\n"},
        {"long item whose data is cut", "09 01 FE 05 F0 01 02",
         "0x01\tUsage\n"
         "ERROR: Item at offset 2 needs 8 bytes, only 5 are left: 0xFE 0x05 0xF0 0x01 0x02\n"},
        {"long item without its tag", "FE 05",
         "ERROR: Item at offset 0 needs 3 bytes, only 2 are left: 0xFE 0x05\n"},
        {"no items", "", ""},
    };
    // EXPECT rather than ASSERT, so a failing case is reported by its name and the rest of the
    // table still runs.
    for (const ItemCase& c : cases) {
        EXPECT_EQ(itemRows(c.bytes), c.rows) << c.name;
    }
}

// The indentation stops growing at 32 levels, so that the text of a hostile
// descriptor stays linear in its length.
TEST(HidReportItems, IndentationIsBounded) {
    // Forty collections are opened and none is closed, which takes the depth eight past the limit
    // of 32.
    std::string hex;
    for (int i = 0; i < 40; ++i) {
        hex += "A1 00 ";
    }
    // The usage comes last to give a row that sits inside all 40 collections. No Usage Page
    // precedes it, so its row has no words in parentheses.
    const std::string rows = itemRows(hex + "09 01");
    // Each level adds two spaces and a Collection row is indented by the collections around it.
    // The 32nd one has 31 around it, hence 62 spaces. The tab in front of the spaces makes the
    // match exact, as a deeper row would have more spaces after its tab.
    EXPECT_NE(rows.find("0x00\t" + std::string(62, ' ') + "Collection   (Physical)\n"),
              std::string::npos);
    // At depth 40 the row would need 80 spaces, but it gets the limit of 2 * 32 = 64.
    EXPECT_NE(rows.find("0x01\t" + std::string(64, ' ') + "Usage\n"), std::string::npos);
    // 66 spaces are what a 33rd level would take. Not finding them anywhere shows that the limit
    // holds for every row, not just for the one checked above.
    EXPECT_EQ(rows.find(std::string(66, ' ')), std::string::npos);
    // Only the indentation is limited. The count of open collections goes on, so the closing error
    // names all 40.
    EXPECT_NE(rows.find("ERROR: 40 Collection items are not closed by End Collection\n"),
              std::string::npos);
}

// Compares the complete text of one block, which also fixes the parts that itemRows cuts away: the
// title, the blank lines, the interface row and the dump.
TEST(HidReportItems, BlockLayout) {
    ReportWriter writer;
    // 17 bytes, which the length row shows as 0x0011. They fill one dump row of ten bytes and a
    // second one of seven.
    const auto bytes = hexBytes("05 01 09 06 A1 01 05 07 19 E0 29 E7 15 00 25 01 C0");
    printHidReportDescriptor(writer, 2, ByteView(bytes.data(), bytes.size()));
    EXPECT_EQ(u8(writer.ReportText),
              u8(crlf("HID Report Descriptor:\n------------------------------\n\n"
                      "Value\tValuename\n0x02\tbInterfaceNumber\n0x0011\twDescriptorLength\n"
                      "0x01\tUsage Page   (Generic Desktop)\n0x06\tUsage   (Keyboard)\n"
                      "0x01\tCollection   (Application)\n0x07\t  Usage Page   (Keyboard/Keypad)\n"
                      "0xE0\t  Usage Minimum   (Keyboard LeftControl)\n"
                      "0xE7\t  Usage Maximum   (Keyboard Right GUI)\n"
                      "0x00\t  Logical Minimum   (0)\n0x01\t  Logical Maximum   (1)\n"
                      "0x00\tEnd Collection\n"
                      "Hex dump: \n"
                      "0x05 0x01 0x09 0x06 0xA1 0x01 0x05 0x07 0x19 0xE0 \n"
                      "0x29 0xE7 0x15 0x00 0x25 0x01 0xC0 \n\n")));
}

// The report descriptor follows the HID descriptor of its own interface
// only, in the extended report only; a failed read is an ERROR line.
TEST(HidReportItems, FollowsTheHidDescriptorOfItsInterface) {
    // The entries cover the outcomes of a read: interface 0 has two bytes, interface 1 has an
    // error code and no bytes. Interface 2 is in the configuration below but has no entry here.
    const std::vector<HidReportDescriptorEntry> read = {
        {0, 0, std::vector<std::uint8_t>{0x09, 0x02}},
        {1, 0xC0000004, std::nullopt},
    };
    // Three pairs of an interface descriptor (type 0x04) and its HID descriptor (type 0x21), nine
    // bytes each. The last two bytes of a HID descriptor are the length of its report descriptor:
    // 0x0002 for interface 0, as many bytes as its entry holds, and 0x0040 for the other two.
    const auto bytes = hexBytes(
        "09 04 00 00 01 03 01 02 00  09 21 11 01 00 01 22 02 00 "
        "09 04 01 00 01 03 00 00 00  09 21 11 01 00 01 22 40 00 "
        "09 04 02 00 01 03 00 00 00  09 21 11 01 00 01 22 40 00");
    // Both runs get the same bytes and the same entries, so only the extendedReport flag can
    // account for a difference between their texts.
    for (const bool extended : {false, true}) {
        ReportWriter writer;
        writer.extendedReport = extended;
        // The writer takes a pointer, so the vector has to stay alive until the walk is done.
        writer.hidReportDescriptors = &read;
        walkDescriptors(writer, ByteView(bytes.data(), bytes.size()), {});
        const std::string text = u8(writer.ReportText);
        const std::size_t first = text.find("HID Report Descriptor:");
        if (!extended) {
            EXPECT_EQ(first, std::string::npos);
            continue;
        }
        // ASSERT, because the checks below compare with this position or search from it.
        ASSERT_NE(first, std::string::npos);
        // Interface 0's HID descriptor block, then its report descriptor.
        EXPECT_LT(text.find("0x0002\tbDescriptorLength"), first);
        // Interface 1's own descriptor must come after the block, so the block stands between the
        // HID descriptor of interface 0 and the next interface. The block also has a
        // bInterfaceNumber row, but with the value 0x00, which this search doesn't match.
        EXPECT_LT(first, text.find("0x01\tbInterfaceNumber"));
        // The entry's bytes 09 02 are a Usage with no Usage Page before it, so the row has the
        // number and no name.
        EXPECT_NE(text.find("0x02\tUsage\r\n", first), std::string::npos);
        // After a failed read the block is just its title and the ERROR line: there is no
        // Value/Valuename header, no item row and no hex dump.
        const std::size_t error = text.find(
            "HID Report Descriptor:\r\n------------------------------\r\n\r\n"
            "ERROR: Report descriptor of interface 0x01 is not available. Error code: "
            "0xC0000004\r\n\r\n");
        ASSERT_NE(error, std::string::npos);
        // This error belongs to interface 1, so it has to appear after that interface's number and
        // before interface 2's.
        EXPECT_LT(text.find("0x01\tbInterfaceNumber"), error);
        EXPECT_LT(error, text.find("0x02\tbInterfaceNumber"));
        // Interface 2 has none read: its HID descriptor stands alone.
        EXPECT_EQ(text.find("HID Report Descriptor:", error + 1), std::string::npos);
    }
}

// In the model a report descriptor is a buffer of its own, one descriptor
// long, whose fields are its items' data at the depth of their collections;
// the HID descriptor's block around it keeps only its own rows.
TEST(HidReportItems, ModelHoldsEachItemWithItsDataAndDepth) {
    // 27 bytes whose items start at offsets 0, 2, 4, 6, 8, 10, 12, 17, 20, 25 and 26. The expected
    // offsets below are counted from these. The two Logical Maximum items differ in width, and the
    // long item at 20 has two bytes of data.
    const auto report = hexBytes(
        "05 01  09 02  A1 01  09 01  A1 00  05 09  27 FF FF 00 00  26 FF 00  "
        "FE 02 10 AA BB  C0  C0");
    const std::vector<HidReportDescriptorEntry> read = {
        {0, 0, report},
        {1, 0xC0000004, std::nullopt},
    };
    // Interface 0's HID descriptor announces 0x1B = 27 bytes, the size of the report above.
    // Interface 1 announces 0x40, but its read failed.
    const auto configuration = hexBytes(
        "09 04 00 00 01 03 01 02 00  09 21 11 01 00 01 22 1B 00 "
        "09 04 01 00 01 03 00 00 00  09 21 11 01 00 01 22 40 00");
    // The model comes first because the recorder is built on it and the writer points to the
    // recorder. Locals are destroyed in reverse order, so each one outlives what refers to it.
    descriptors::DeviceModel model;
    descriptors::FieldRecorder recorder(model);
    ReportWriter writer;
    writer.extendedReport = true;
    writer.hidReportDescriptors = &read;
    writer.recorder = &recorder;
    // Names the buffer that the walked bytes belong to. The HID descriptor is looked up in the
    // Configuration buffer further down, while the report descriptors get buffers of their own.
    writer.walkedBuffer = ReportBuffer::Configuration;
    walkDescriptors(writer, ByteView(configuration.data(), configuration.size()), {});

    // Buffers of this kind are told apart by interface number: 0 here, 1 for the failed read at
    // the end.
    const descriptors::Buffer* items = model.buffer(descriptors::BufferKind::HidReport, 0);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->bytes, report);
    ASSERT_EQ(items->descriptors.size(), 1u);
    const descriptors::Descriptor& block = items->descriptors[0];
    EXPECT_EQ(u8(block.name), "HID Report Descriptor");
    EXPECT_EQ(block.offset, 0u);
    EXPECT_EQ(block.length, report.size());
    // 0x22 is the descriptor type of a HID report descriptor. The report's own bytes don't contain
    // it, since they start directly with the first item.
    EXPECT_EQ(block.type, 0x22);
    EXPECT_TRUE(block.unmarkedRows.empty());

    // What one field must hold. The offset is that of the item's data, not of its prefix byte, and
    // depth counts the collections open around the row.
    struct Expected {
        const char* name;
        std::size_t offset;
        std::size_t length;
        std::uint64_t value;
        std::uint32_t depth;
    };
    // The Logical Maximum whose prefix is at 12 has its data at 13 to 16, which read as
    // 0x0000FFFF. The long item at 20 has its size at 21 and its tag at 22, and the field marks
    // the tag alone. The last End Collection has its prefix at 26, so its empty range starts at
    // 27, one past the end of the buffer. Each End Collection has the depth of the Collection it
    // closes.
    const Expected expected[] = {
        // Not read from the items: the interface has no bytes, the length all of them.
        {"bInterfaceNumber", 0, 0, 0, 0},
        {"wDescriptorLength", 0, 27, 0, 0},
        {"Usage Page", 1, 1, 0x01, 0},
        {"Usage", 3, 1, 0x02, 0},
        {"Collection", 5, 1, 0x01, 0},
        {"Usage", 7, 1, 0x01, 1},
        {"Collection", 9, 1, 0x00, 1},
        {"Usage Page", 11, 1, 0x09, 2},
        {"Logical Maximum", 13, 4, 0xFFFF, 2},
        {"Logical Maximum", 18, 2, 0xFF, 2},
        // A long item's row shows its tag.
        {"Long Item", 22, 1, 0x10, 2},
        // An item without data: no bytes, where its data would be.
        {"End Collection", 26, 0, 0, 1},
        {"End Collection", 27, 0, 0, 0},
    };
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(block.fields.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const descriptors::Field& field = block.fields[i];
        const Expected& want = expected[i];
        // Usage, Collection and Logical Maximum occur more than once, so the trace gives the index
        // along with the name.
        SCOPED_TRACE(std::to_string(i) + " " + want.name);
        EXPECT_EQ(u8(field.name), want.name);
        EXPECT_EQ(field.offset, want.offset);
        EXPECT_EQ(field.length, want.length);
        EXPECT_EQ(field.value, want.value);
        EXPECT_EQ(field.depth, want.depth);
        // Only the first two rows are derived. They come from what the caller knows and not from
        // an item's data.
        EXPECT_EQ(field.derived, i < 2);
    }
    // Field 8 is the four-byte Logical Maximum. Its text is the signed decimal value without the
    // parentheses of the printed row.
    EXPECT_EQ(u8(block.fields[8].text), "65535");

    // The HID descriptor's block holds its own rows and none of the items'.
    const descriptors::Buffer* walked = model.buffer(descriptors::BufferKind::Configuration);
    ASSERT_NE(walked, nullptr);
    ASSERT_GE(walked->descriptors.size(), 2u);
    // Index 0 is the descriptor of interface 0, and its HID descriptor follows it.
    const descriptors::Descriptor& hid = walked->descriptors[1];
    EXPECT_EQ(u8(hid.name), "HID Descriptor");
    EXPECT_TRUE(hid.unmarkedRows.empty());
    ASSERT_FALSE(hid.fields.empty());
    EXPECT_EQ(u8(hid.fields.back().name), "bDescriptorLength");
    // Offsets count from the start of the whole buffer: nine bytes of interface descriptor and
    // then seven into the HID descriptor make 16.
    EXPECT_EQ(hid.fields.back().offset, 16u);
    EXPECT_EQ(hid.fields.back().value, report.size());
    // The report descriptor's text begins before the HID block's text ends. The two blocks overlap
    // in the report text although their fields are kept in separate buffers.
    EXPECT_LT(block.textBegin, hid.textEnd);

    // A report descriptor that could not be read: a buffer without bytes
    // whose one block holds the ERROR line.
    const descriptors::Buffer* failed = model.buffer(descriptors::BufferKind::HidReport, 1);
    ASSERT_NE(failed, nullptr);
    EXPECT_TRUE(failed->bytes.empty());
    ASSERT_EQ(failed->descriptors.size(), 1u);
    EXPECT_TRUE(failed->descriptors[0].fields.empty());
    ASSERT_EQ(failed->descriptors[0].errors.size(), 1u);
    // The message is the bare ERROR line, without the block's title and without a line break.
    EXPECT_EQ(u8(failed->descriptors[0].errors[0].message),
              "ERROR: Report descriptor of interface 0x01 is not available. Error code: "
              "0xC0000004");
    // Index 3 is interface 1's HID descriptor, after two descriptors for interface 0 and the
    // interface descriptor of interface 1. The failed read is recorded in the HidReport buffer and
    // must not show up here as well.
    EXPECT_TRUE(walked->descriptors[3].errors.empty());
}

}  // namespace
}  // namespace kavrolen
