// SPDX-License-Identifier: Apache-2.0
#include "usb/sim/fixture_text.h"

#include <cstdio>

#include "base/hex_text.h"

namespace kavrolen::sim::detail {

bool parseHexText(std::string_view text, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::vector<std::uint8_t> out;
    if (const auto bad = kavrolen::parseHexText(text, out)) {
        // A one-line text (a JSON string) names the character, a file its line.
        const std::string place =
            text.find('\n') == std::string_view::npos
                ? "character " + std::to_string(bad->column)
                : "line " + std::to_string(bad->line) + ", column " + std::to_string(bad->column);
        error = "bad hex text at " + place + ": " + bad->message;
        return false;
    }
    bytes = std::move(out);
    return true;
}

bool parseHexFile(std::string_view text, std::vector<std::uint8_t>& bytes, std::string& error) {
    std::vector<std::uint8_t> out;
    if (const auto bad = kavrolen::parseHexText(text, out)) {
        error = "bad hex text at line " + std::to_string(bad->line) + ", column " +
                std::to_string(bad->column) + ": " +
                (bad->quotesText ? std::string("unexpected character") : bad->message);
        return false;
    }
    bytes = std::move(out);
    return true;
}

std::string formatHex(std::span<const std::uint8_t> bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0) {
            text.push_back(' ');
        }
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 0x0F]);
    }
    return text;
}

std::string formatHex16(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

bool isWellFormedUtf16(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
                return false;
            }
            ++i;
        } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
            return false;
        }
    }
    return true;
}

}  // namespace kavrolen::sim::detail
