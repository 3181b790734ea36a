// SPDX-License-Identifier: Apache-2.0
// HID and DFU functional descriptor blocks. Each case hands the decoder a view
// that runs on past bLength into the bytes of a following descriptor, as the
// walk does, so a read beyond bLength would show in the text.
#include "report/hid_dfu_descriptors.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kavrolen {
namespace {

using test::crlf;
using test::hexBytes;
using test::u8;

using Decoder = void (*)(ReportWriter&, ByteView);

struct BlockCase {
    const char* name;
    const char* bytes;  // the descriptor, then bytes of what follows it
    bool hexDumps;
    const char* expected;
};

void expectBlocks(Decoder decoder, const BlockCase* begin, const BlockCase* end) {
    for (const BlockCase* c = begin; c != end; ++c) {
        ReportWriter writer;
        writer.hexDumpsEnabled = c->hexDumps;
        const std::vector<std::uint8_t> bytes = hexBytes(c->bytes);
        decoder(writer, ByteView(bytes.data(), bytes.size()));
        EXPECT_EQ(u8(writer.ReportText), u8(crlf(c->expected))) << c->name;
    }
}

TEST(HidDescriptor, Blocks) {
    const BlockCase cases[] = {
        {"keyboard with one report descriptor", "09 21 11 01 00 01 22 3F 00  07 05", true,
         "HID Descriptor:\n"
         "------------------------------\n\n"
         "Value\tValuename\n"
         "0x09\tbLength\n"
         "0x21\tbDescriptorType\n"
         "0x0111\tbcdHID\n"
         "0x00\tbCountryCode\n"
         "0x01\tbNumDescriptors\n"
         "0x22\tbDescriptorType   (Report descriptor)\n"
         "0x003F\tbDescriptorLength\n"
         "Hex dump: \n"
         "0x09 0x21 0x11 0x01 0x00 0x01 0x22 0x3F 0x00 \n"
         "\n"},
        {"entries follow bLength, not bNumDescriptors; other types get no words",
         "0F 21 01 01 21 01 22 41 00 23 10 00 24 34 12  07 05", true,
         "HID Descriptor:\n"
         "------------------------------\n\n"
         "Value\tValuename\n"
         "0x0F\tbLength\n"
         "0x21\tbDescriptorType\n"
         "0x0101\tbcdHID\n"
         "0x21\tbCountryCode\n"
         "0x01\tbNumDescriptors\n"
         "0x22\tbDescriptorType   (Report descriptor)\n"
         "0x0041\tbDescriptorLength\n"
         "0x23\tbDescriptorType   (Physical descriptor)\n"
         "0x0010\tbDescriptorLength\n"
         "0x24\tbDescriptorType\n"
         "0x1234\tbDescriptorLength\n"
         "Hex dump: \n"
         "0x0F 0x21 0x01 0x01 0x21 0x01 0x22 0x41 0x00 0x23 \n"
         "0x10 0x00 0x24 0x34 0x12 \n"
         "\n"},
        {"last entry holds its type and one length byte: type row only",
         "0B 21 11 01 00 02 22 3F 00 23 05  07 05", false,
         "HID Descriptor:\n"
         "------------------------------\n\n"
         "Value\tValuename\n"
         "0x0B\tbLength\n"
         "0x21\tbDescriptorType\n"
         "0x0111\tbcdHID\n"
         "0x00\tbCountryCode\n"
         "0x02\tbNumDescriptors\n"
         "0x22\tbDescriptorType   (Report descriptor)\n"
         "0x003F\tbDescriptorLength\n"
         "0x23\tbDescriptorType   (Physical descriptor)\n"
         "\n"},
        {"last entry holds its type only", "0A 21 11 01 00 02 22 3F 00 23  07 05", true,
         "HID Descriptor:\n"
         "------------------------------\n\n"
         "Value\tValuename\n"
         "0x0A\tbLength\n"
         "0x21\tbDescriptorType\n"
         "0x0111\tbcdHID\n"
         "0x00\tbCountryCode\n"
         "0x02\tbNumDescriptors\n"
         "0x22\tbDescriptorType   (Report descriptor)\n"
         "0x003F\tbDescriptorLength\n"
         "0x23\tbDescriptorType   (Physical descriptor)\n"
         "Hex dump: \n"
         "0x0A 0x21 0x11 0x01 0x00 0x02 0x22 0x3F 0x00 0x23 \n"
         "\n"},
        {"too short: size message and the dump even with dumps off", "06 21 11 01 00 01  22 3F",
         false,
         "HID Descriptor:\n"
         "------------------------------\n\n"
         "Value\tValuename\n"
         "0x06\tbLength\n"
         "0x21\tbDescriptorType\n"
         "Invalid descriptor size 0x06\n"
         "Hex dump: \n"
         "0x06 0x21 0x11 0x01 0x00 0x01 \n"
         "\n"},
    };
    expectBlocks(printHidDescriptor, std::begin(cases), std::end(cases));
}

TEST(DfuFunctionalDescriptor, Blocks) {
    const BlockCase cases[] = {
        {"release 1.0, 7 bytes", "07 21 0B FF 00 00 04  1A 01", true,
         "DFU Functional Descriptor:\n"
         "------------------------------\n\n"
         "Value\tValuename\n"
         "0x07\tbLength\n"
         "0x21\tbDescriptorType\n"
         "0x0B\tbmAttributes\n"
         "0x00FF\twDetachTimeOut\n"
         "0x0400\twTransferSize\n"
         "Hex dump: \n"
         "0x07 0x21 0x0B 0xFF 0x00 0x00 0x04 \n"
         "\n"},
        {"release 1.1, 9 bytes, dumps off", "09 21 0F E8 03 40 00 1A 01", false,
         "DFU Functional Descriptor:\n"
         "------------------------------\n\n"
         "Value\tValuename\n"
         "0x09\tbLength\n"
         "0x21\tbDescriptorType\n"
         "0x0F\tbmAttributes\n"
         "0x03E8\twDetachTimeOut\n"
         "0x0040\twTransferSize\n"
         "0x011A\tbcdDFUVersion\n"
         "\n"},
        {"8 bytes is neither release", "08 24 0B FF 00 00 04 1A  01", false,
         "DFU Functional Descriptor:\n"
         "------------------------------\n\n"
         "Value\tValuename\n"
         "0x08\tbLength\n"
         "0x24\tbDescriptorType\n"
         "Invalid descriptor size 0x08\n"
         "Hex dump: \n"
         "0x08 0x24 0x0B 0xFF 0x00 0x00 0x04 0x1A \n"
         "\n"},
    };
    expectBlocks(printDfuFunctionalDescriptor, std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace kavrolen
