// SPDX-License-Identifier: Apache-2.0
#include "base/hex_text.h"

#include <cstdio>

namespace kavrolen {
namespace {

bool isSeparator(char c) {
    return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n';
}

std::string describeByte(char c) {
    const auto byte = static_cast<unsigned char>(c);
    char text[32];
    if (byte >= 0x20 && byte < 0x7F) {
        std::snprintf(text, sizeof text, "unexpected character '%c'", c);
    } else {
        std::snprintf(text, sizeof text, "unexpected byte 0x%02X", byte);
    }
    return text;
}

}  // namespace

int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<HexTextError> parseHexText(std::string_view text, std::vector<std::uint8_t>& bytes) {
    std::size_t i = 0;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") {
        i = 3;
    }
    std::size_t line = 1;
    std::size_t lineStart = 0;  // offset of the current line's first byte
    auto errorAt = [&](std::size_t offset, std::string message) {
        return HexTextError{line, offset - lineStart + 1, std::move(message)};
    };
    const std::size_t n = text.size();
    while (i < n) {
        const char c = text[i];
        if (c == '\n') {
            ++i;
            ++line;
            lineStart = i;
            continue;
        }
        if (isSeparator(c)) {
            ++i;
            continue;
        }
        if (c == '#') {
            while (i < n && text[i] != '\n') {
                ++i;
            }
            continue;
        }
        // A token: "0x" and one byte, or a run of hex digit pairs.
        const std::size_t tokenStart = i;
        const bool prefixed = c == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X');
        if (prefixed) {
            i += 2;
        }
        const std::size_t digitsStart = i;
        while (i < n && hexDigitValue(text[i]) >= 0) {
            ++i;
        }
        if (i < n && !isSeparator(text[i]) && text[i] != '#') {
            HexTextError error = errorAt(i, describeByte(text[i]));
            error.quotesText = true;
            return error;
        }
        const std::size_t digits = i - digitsStart;
        if (prefixed && digits != 2) {
            return errorAt(tokenStart, "'0x' must be followed by exactly two hex digits");
        }
        if (digits % 2 != 0) {
            return errorAt(tokenStart, "odd number of hex digits (" + std::to_string(digits) +
                                           "); write each byte as two digits");
        }
        for (std::size_t k = digitsStart; k < i; k += 2) {
            bytes.push_back(static_cast<std::uint8_t>(hexDigitValue(text[k]) * 16 +
                                                      hexDigitValue(text[k + 1])));
        }
    }
    return std::nullopt;
}

}  // namespace kavrolen
