// SPDX-License-Identifier: Apache-2.0
#include "test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "base/utf_text.h"

#ifndef KAVROLEN_SOURCE_DIR
#error "KAVROLEN_SOURCE_DIR must name the repository root"
#endif

namespace kavrolen::test {

std::vector<std::uint8_t> hexBytes(std::string_view text) {
    std::vector<std::uint8_t> bytes;
    int high = -1;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '#') {
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
            continue;
        }
        if (c == '0' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
            high < 0) {
            ++i;
            continue;
        }
        int value = -1;
        if (c >= '0' && c <= '9')
            value = c - '0';
        else if (c >= 'a' && c <= 'f')
            value = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            value = c - 'A' + 10;
        if (value < 0) {
            if (high >= 0) {
                ADD_FAILURE() << "odd hex digit before position " << i;
                high = -1;
            }
            continue;
        }
        if (high < 0) {
            high = value;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + value));
            high = -1;
        }
    }
    if (high >= 0) {
        ADD_FAILURE() << "hex text ends in half a byte";
    }
    return bytes;
}

std::u16string crlf(std::string_view utf8) {
    std::string converted;
    converted.reserve(utf8.size() + utf8.size() / 16);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\n' && (i == 0 || utf8[i - 1] != '\r')) {
            converted.push_back('\r');
        }
        converted.push_back(utf8[i]);
    }
    return utf8ToUtf16(converted);
}

std::u16string u16(std::string_view utf8) {
    return utf8ToUtf16(utf8);
}

std::string u8(std::u16string_view text) {
    return utf16ToUtf8(text);
}

std::string readSourceFile(std::string_view relativePath) {
    const std::string path = std::string(KAVROLEN_SOURCE_DIR) + "/" + std::string(relativePath);
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

}  // namespace kavrolen::test
