// SPDX-License-Identifier: Apache-2.0
// Helpers of the video decoder tests.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "extended_walk.h"
#include "test_support.h"

namespace kavrolen::test {

inline constexpr ClassInForce kVideoControl = {0x0E, 0x01, 0x00};
inline constexpr ClassInForce kVideoStreaming = {0x0E, 0x02, 0x00};

// The bLength, bDescriptorType and bDescriptorSubtype rows of `hex`.
inline std::string classHead(std::string_view hex) {
    const auto bytes = hexBytes(hex);
    char text[96];
    std::snprintf(text, sizeof text,
                  "0x%02X\tbLength\n0x%02X\tbDescriptorType\n0x%02X\tbDescriptorSubtype\n",
                  bytes.at(0), bytes.at(1), bytes.at(2));
    return text;
}

// A whole class-specific block: the header rows of `hex`, then `rows`.
inline std::string classBlock(std::string_view title, std::string_view rows, std::string_view hex) {
    return blockOf(title, classHead(hex) + std::string(rows), hex);
}

// A block that stops at an error after some of its rows: the title, the
// header rows, `rows`, the error line, the hex dump and the empty line.
inline std::string cutBlock(std::string_view title, std::string_view rows, std::string_view error,
                            std::string_view hex) {
    return std::string(title) + "\n------------------------------\n\nValue\tValuename\n" +
           classHead(hex) + std::string(rows) + std::string(error) + "\n" + hexDumpOf(hex) + "\n";
}

inline std::string unknownBlockOf(std::string_view hex) {
    const auto bytes = hexBytes(hex);
    char rows[64];
    std::snprintf(rows, sizeof rows, "0x%02X\tbLength\n0x%02X\tbDescriptorType\n", bytes.at(0),
                  bytes.at(1));
    return std::string(
               "Unknown Descriptor: \n------------------------------\n\nValue\tValuename\n") +
           rows + hexDumpOf(hex) + "\n";
}

}  // namespace kavrolen::test
