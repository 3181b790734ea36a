// SPDX-License-Identifier: Apache-2.0
// The serial number mask on a string descriptor's bytes: bLength and the type
// stay, bString becomes 'X', and a descriptor that claims more or fewer bytes
// than it has is masked within what it holds.
#include <gtest/gtest.h>

#include "test_support.h"
#include "usb/serial_masking_model.h"

namespace kavrolen {
namespace {

TEST(SerialMask, KeepsTheLengthAndMasksWithinTheBytesHeld) {
    const struct {
        const char* bytes;
        const char* masked;
    } cases[] = {
        {"08 03 41 00 31 00 32 00", "08 03 58 00 58 00 58 00"},
        {"07 03 41 00 42 00 43", "07 03 58 00 58 00 58"},  // odd bLength
        {"0A 03 41 00", "0A 03 58 00"},                    // fewer bytes than bLength
        {"04 03 41 00 42 00", "04 03 58 00 42 00"},        // bytes beyond bLength
        {"02 03", "02 03"},                                // an empty string
        {"00 03 41 00", "00 03 41 00"},                    // bLength 0: no bString
        {"", ""},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> data = test::hexBytes(c.bytes);
        maskStringDescriptor(data);
        EXPECT_EQ(data, test::hexBytes(c.masked)) << c.bytes;
    }
}

}  // namespace
}  // namespace kavrolen
