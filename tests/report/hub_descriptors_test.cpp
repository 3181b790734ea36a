// SPDX-License-Identifier: Apache-2.0
// The hub descriptor blocks of a hub's extended report: the USB 2.0 and the
// SuperSpeed hub descriptor in words, and what short or odd ones print.
#include "report/hub_descriptors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "extended_walk.h"
#include "report_blocks.h"
#include "test_support.h"

namespace kavrolen {
namespace {

using namespace test;

// Prints one hub descriptor with a new writer and returns the complete text, from the title to the
// last blank line. The line breaks stay CRLF, so callers must compare with CRLF text.
std::string hubBlock(std::string_view hex) {
    const auto bytes = hexBytes(hex);
    ReportWriter writer;
    writer.extendedReport = true;
    printHubDescriptor(writer, ByteView(bytes.data(), bytes.size()));
    return u8(writer.ReportText);
}

// A USB 2.0 hub descriptor (type 0x29) has seven fixed bytes and then two bitmaps, DeviceRemovable
// and PortPwrCtrlMask, whose width depends on the port count. A SuperSpeed one (0x2A) always has
// 12 bytes and a single two-byte DeviceRemovable. That is why 11 bytes give the short block for
// SuperSpeed, while a USB 2.0 hub with its fixed part present prints its fields before any error.
TEST(HubDescriptor, Blocks) {
    // Values worked out in the cases: 0x00F6 is 1111 0110 in binary, so D1..0 is 10 (no
    // switching), D2 is 1 (compound), D4..3 is 10 (no protection), D6..5 is 11 (32 bit times) and
    // D7 is 1 (indicators). bPwrOn2PwrGood counts 2 ms steps, so 0x32 = 50 gives 100 ms. The
    // current is in mA for USB 2.0 but in 4 mA steps for SuperSpeed, so 0x19 = 25 gives 100 mA.
    // Bit n of DeviceRemovable stands for port n and bit 0 for none: 0x0104 has bits 2 and 8 set.
    const struct {
        const char* name;
        const char* bytes;
        // A std::string and not a literal, because the expected text is put together at run time
        // from the title, the rows and the hex dump.
        std::string expected;
    } cases[] = {
        {"USB 2.0 hub, individual switching and protection", "09 29 04 09 00 32 64 00 FF",
         blockOf("Hub Descriptor:",
                 "0x09\tbLength\n0x29\tbDescriptorType\n0x04\tbNbrPorts\n"
                 "0x0009\twHubCharacteristics\n"
                 "   Power switching (D1..0): individual port power switching\n"
                 "   Compound device (D2): no\n"
                 "   Over-current protection (D4..3): individual port over-current protection\n"
                 "   TT think time (D6..5): 8 FS bit times\n"
                 "   Port indicators (D7): not supported\n"
                 "0x32\tbPwrOn2PwrGood   (100 ms)\n0x64\tbHubContrCurrent   (100 mA)\n"
                 "0x00\tDeviceRemovable\n   Port 1: device removable\n"
                 "   Port 2: device removable\n   Port 3: device removable\n"
                 "   Port 4: device removable\n0xFF\tPortPwrCtrlMask\n",
                 "09 29 04 09 00 32 64 00 FF")},
        // Eight ports take two bytes of each bitmap; ports 2 and 8 are fixed.
        {"compound hub with indicators and 8 ports", "0B 29 08 F6 00 0A 00 04 01 FF FF",
         blockOf("Hub Descriptor:",
                 "0x0B\tbLength\n0x29\tbDescriptorType\n0x08\tbNbrPorts\n"
                 "0x00F6\twHubCharacteristics\n"
                 "   Power switching (D1..0): no power switching\n"
                 "   Compound device (D2): yes, part of a compound device\n"
                 "   Over-current protection (D4..3): no over-current protection\n"
                 "   TT think time (D6..5): 32 FS bit times\n"
                 "   Port indicators (D7): supported\n"
                 "0x0A\tbPwrOn2PwrGood   (20 ms)\n0x00\tbHubContrCurrent   (0 mA)\n"
                 "0x0104\tDeviceRemovable\n   Port 1: device removable\n"
                 "   Port 2: device not removable\n   Port 3: device removable\n"
                 "   Port 4: device removable\n   Port 5: device removable\n"
                 "   Port 6: device removable\n   Port 7: device removable\n"
                 "   Port 8: device not removable\n0xFFFF\tPortPwrCtrlMask\n",
                 "0B 29 08 F6 00 0A 00 04 01 FF FF")},
        {"SuperSpeed hub", "0C 2A 04 01 00 64 19 02 A0 00 08 00",
         blockOf("SuperSpeed Hub Descriptor:",
                 "0x0C\tbLength\n0x2A\tbDescriptorType\n0x04\tbNbrPorts\n"
                 "0x0001\twHubCharacteristics\n"
                 "   Power switching (D1..0): individual port power switching\n"
                 "   Compound device (D2): no\n"
                 "   Over-current protection (D4..3): global over-current protection\n"
                 "0x64\tbPwrOn2PwrGood   (200 ms)\n0x19\tbHubContrCurrent   (100 mA)\n"
                 "0x02\tbHubHdrDecLat   (0.2 us)\n0x00A0\twHubDelay   (160 ns)\n"
                 "0x0008\tDeviceRemovable\n   Port 1: device removable\n"
                 "   Port 2: device removable\n   Port 3: device not removable\n"
                 "   Port 4: device removable\n",
                 "0C 2A 04 01 00 64 19 02 A0 00 08 00")},
        {"SuperSpeed hub of 11 bytes", "0B 2A 04 01 00 64 19 02 A0 00 08",
         shortBlockOf("SuperSpeed Hub Descriptor:", "0B 2A 04 01 00 64 19 02 A0 00 08")},
        {"USB 2.0 hub of 6 bytes", "06 29 04 00 00 32",
         shortBlockOf("Hub Descriptor:", "06 29 04 00 00 32")},
        {"bLength 1", "01 29 04", shortBlockOf("Hub Descriptor:", "01 29 04")},
        // Nine ports need two bytes per bitmap: 11 bytes, of which 9 are
        // there; DeviceRemovable is whole, PortPwrCtrlMask is not (a
        // descriptor of QEMU's hub is short in the same way).
        {"ports beyond the bitmaps", "09 29 09 00 00 32 64 00 FF",
         title("Hub Descriptor:") +
             "Value\tValuename\n0x09\tbLength\n0x29\tbDescriptorType\n0x09\tbNbrPorts\n"
             "0x0000\twHubCharacteristics\n"
             "   Power switching (D1..0): ganged power switching\n"
             "   Compound device (D2): no\n"
             "   Over-current protection (D4..3): global over-current protection\n"
             "   TT think time (D6..5): 8 FS bit times\n"
             "   Port indicators (D7): not supported\n"
             "0x32\tbPwrOn2PwrGood   (100 ms)\n0x64\tbHubContrCurrent   (100 mA)\n"
             "0xFF00\tDeviceRemovable\n"
             "   Port 1: device removable\n   Port 2: device removable\n"
             "   Port 3: device removable\n   Port 4: device removable\n"
             "   Port 5: device removable\n   Port 6: device removable\n"
             "   Port 7: device removable\n   Port 8: device not removable\n"
             "   Port 9: device not removable\n"
             "ERROR: Descriptor too short for its counts (0x09 bytes, at least 11 needed)\n" +
             hexDumpOf("09 29 09 00 00 32 64 00 FF") + "\n"},
        // One byte of a two-byte DeviceRemovable: neither bitmap is shown.
        {"both bitmaps cut", "08 29 09 00 00 32 64 00",
         title("Hub Descriptor:") +
             "Value\tValuename\n0x08\tbLength\n0x29\tbDescriptorType\n0x09\tbNbrPorts\n"
             "0x0000\twHubCharacteristics\n"
             "   Power switching (D1..0): ganged power switching\n"
             "   Compound device (D2): no\n"
             "   Over-current protection (D4..3): global over-current protection\n"
             "   TT think time (D6..5): 8 FS bit times\n"
             "   Port indicators (D7): not supported\n"
             "0x32\tbPwrOn2PwrGood   (100 ms)\n0x64\tbHubContrCurrent   (100 mA)\n"
             "ERROR: Descriptor too short for its counts (0x08 bytes, at least 11 needed)\n" +
             hexDumpOf("08 29 09 00 00 32 64 00") + "\n"},
        // bLength beyond the bytes held: the fields that are there, then the error.
        {"bLength beyond the bytes held", "09 29 04 09 00",
         title("Hub Descriptor:") +
             "Value\tValuename\n0x09\tbLength\n0x29\tbDescriptorType\n0x04\tbNbrPorts\n"
             "0x0009\twHubCharacteristics\n"
             "   Power switching (D1..0): individual port power switching\n"
             "   Compound device (D2): no\n"
             "   Over-current protection (D4..3): individual port over-current protection\n"
             "   TT think time (D6..5): 8 FS bit times\n"
             "   Port indicators (D7): not supported\n"
             "ERROR: Descriptor data ended before offset 5 of the descriptor\n"
             "Hex dump: \n0x09 0x29 0x04 0x09 0x00 \n\n"},
        {"another type", "04 24 01 02", unknownBlock("0x04", "0x24", "0x04 0x24 0x01 0x02 ")},
        {"nothing held", "", title("Hub Descriptor:") + "ERROR: The hub descriptor is empty\n\n"},
    };
    // The expected texts are written with LF, and lines() brings them to the CRLF form that
    // hubBlock returns. A mismatch names its case and the loop goes on.
    for (const auto& c : cases) {
        EXPECT_EQ(hubBlock(c.bytes), lines(c.expected)) << c.name;
    }
}

// Each bitmap is bNbrPorts + 1 bits in whole bytes, up to 32 bytes for 255
// ports (USB 2.0 §11.23.2.1): shown whole, however wide.
TEST(HubDescriptor, BitmapsOfManyPorts) {
    // 63 ports fill eight bytes exactly (bits 0 to 63), the most a 64-bit integer could hold, and
    // 64 ports need a ninth. 100 ports give 13 bytes with the marked port in the lowest one. 255
    // is the largest count that bNbrPorts can express, and its port uses the top bit of the last
    // byte.
    const struct {
        std::size_t ports;
        std::size_t fixedPort;  // the one port whose device is not removable
    } cases[] = {{63, 63}, {64, 64}, {100, 1}, {255, 255}};
    for (const auto& c : cases) {
        // ports + 1 bits rounded up to whole bytes is (ports + 8) / 8, the same as ports / 8 + 1.
        // For 63 ports that is 8, for 64 it is 9.
        const std::size_t bytes = c.ports / 8 + 1;
        // bLength covers the seven fixed bytes and both bitmaps, so the descriptor is exactly as
        // long as its port count requires. The widest case, 7 + 2 * 32 = 71, still fits in the one
        // byte.
        std::vector<std::uint8_t> hub = {static_cast<std::uint8_t>(7 + 2 * bytes),
                                         0x29,
                                         static_cast<std::uint8_t>(c.ports),
                                         0x09,
                                         0x00,
                                         0x32,
                                         0x64};
        std::vector<std::uint8_t> removable(bytes, 0x00);
        // Port n is bit n % 8 of byte n / 8. Port 64 sets byte 8 to 0x01, and port 255 sets byte
        // 31 to 0x80.
        removable[c.fixedPort / 8] = static_cast<std::uint8_t>(1u << (c.fixedPort % 8));
        hub.insert(hub.end(), removable.begin(), removable.end());
        // Every mask bit is set, so a byte that was dropped or misplaced changes the number of F
        // digits in the row.
        hub.insert(hub.end(), bytes, 0xFF);
        std::string hex;
        for (const std::uint8_t b : hub) {
            // Room for two hex digits, the space and the terminating zero.
            char byte[4];
            std::snprintf(byte, sizeof byte, "%02X ", b);
            hex += byte;
        }
        const std::string text = hubBlock(hex);
        std::string removableRow = "0x";
        // The row shows the bitmap as one little-endian number, so the last byte is written first.
        // For 64 ports this gives 01 followed by eight bytes of 00. The test i-- > 0 compares
        // before it decrements, so the unsigned index ends after byte 0 without being used beyond
        // it.
        for (std::size_t i = bytes; i-- > 0;) {
            char byte[3];
            std::snprintf(byte, sizeof byte, "%02X", removable[i]);
            removableRow += byte;
        }
        removableRow += "\tDeviceRemovable\r\n";
        // Two digits for each byte, up to 64 digits for 255 ports. With 0x in front and the tab
        // behind, a shorter or longer number doesn't match.
        const std::string maskRow = "0x" + std::string(2 * bytes, 'F') + "\tPortPwrCtrlMask\r\n";
        EXPECT_NE(text.find(removableRow), std::string::npos) << c.ports << " ports:\n" << text;
        EXPECT_NE(text.find(maskRow), std::string::npos) << c.ports << " ports:\n" << text;
        // Shows that the words below the number use the same bit as the number itself, also for a
        // port past the first 64 bits.
        const std::string fixed =
            "   Port " + std::to_string(c.fixedPort) + ": device not removable\r\n";
        EXPECT_NE(text.find(fixed), std::string::npos) << c.ports << " ports";
        // The length matches the port count, so neither the too-short error nor any other may
        // appear, however many ports there are.
        EXPECT_EQ(text.find("ERROR"), std::string::npos) << c.ports << " ports:\n" << text;
    }
}

}  // namespace
}  // namespace kavrolen
