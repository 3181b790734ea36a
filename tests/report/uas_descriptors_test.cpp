// SPDX-License-Identifier: Apache-2.0
// The pipe usage descriptor of a USB Attached SCSI interface in the extended
// report: the pipe names, the length check, and the routing by class,
// subclass and protocol.
#include <gtest/gtest.h>

#include "extended_walk.h"

namespace kavrolen {
namespace {

using namespace test;

constexpr ClassInForce kUas{0x08, 0x06, 0x62};

TEST(UasPipeUsageDescriptor, NamesEachPipe) {
    const struct {
        const char* hex;
        const char* words;
    } cases[] = {
        {"04 24 01 00", "Command pipe"}, {"04 24 02 00", "Status pipe"},
        {"04 24 03 00", "Data-in pipe"}, {"04 24 04 00", "Data-out pipe"},
        {"04 24 00 00", "Reserved"},     {"04 24 05 00", "Reserved"},
        {"04 24 E0 00", "Reserved"},     {"04 24 FF 00", "Reserved"},
    };
    for (const auto& c : cases) {
        const std::string hex = c.hex;
        const std::string rows = "0x04\tbLength\n0x24\tbDescriptorType\n0x" + hex.substr(6, 2) +
                                 "\tbPipeID   (" + c.words + ")\n0x00\tbReserved\n";
        EXPECT_EQ(walkExtended(hex, kUas), lines(blockOf("Pipe Usage Descriptor:", rows, hex)))
            << hex;
    }
}

TEST(UasPipeUsageDescriptor, LengthCheckAndWhatStaysUnknown) {
    // Too short for bReserved; the bytes after bLength belong to the next
    // descriptor and are never read.
    EXPECT_EQ(walkExtended("03 24 01", kUas),
              lines(shortBlockOf("Pipe Usage Descriptor:", "03 24 01")));
    // A longer descriptor shows its four fields and dumps every byte.
    EXPECT_EQ(walkExtended("05 24 02 00 7F", kUas),
              lines(blockOf("Pipe Usage Descriptor:",
                            "0x05\tbLength\n0x24\tbDescriptorType\n0x02\tbPipeID   (Status "
                            "pipe)\n0x00\tbReserved\n",
                            "05 24 02 00 7F")));
    // Bulk-only mass storage, another subclass, the default report: unknown.
    const std::string unknown = "Unknown Descriptor: \n";
    for (const ClassInForce state : {ClassInForce{0x08, 0x06, 0x50}, ClassInForce{0x08, 0x02, 0x62},
                                     ClassInForce{0xFF, 0x06, 0x62}}) {
        EXPECT_EQ(walkExtended("04 24 01 00", state).substr(0, unknown.size() + 1), lines(unknown));
    }
    EXPECT_EQ(walkExtended("04 24 01 00", kUas, {}, false).substr(0, unknown.size() + 1),
              lines(unknown));
}

}  // namespace
}  // namespace kavrolen
