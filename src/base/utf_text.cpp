// SPDX-License-Identifier: Apache-2.0
#include "base/utf_text.h"

#include <cstdint>

namespace kavrolen {
namespace {

// Converts text between UTF-8 and UTF-16, putting U+FFFD in place of ill-formed input instead of
// failing, and folds ASCII case. Decoding from UTF-8 asks leadByte how a sequence may go on, and
// decoding from UTF-16 joins surrogate pairs. The two append helpers check nothing, so the
// decoders must hand them only valid code points.
constexpr char16_t kReplacement = u'\uFFFD';

// The well-formed UTF-8 byte sequences (Unicode Table 3-7): by lead byte, how
// many continuation bytes follow and the range of the first of them; the
// others are always 80..BF.
struct LeadByte {
    std::size_t continuations;
    std::uint8_t secondLow;
    std::uint8_t secondHigh;
};

// Continuations 0 for a byte that begins no multi-byte sequence.
LeadByte leadByte(std::uint8_t lead) {
    // C0 and C1 could only begin overlong forms, so they fall through to 0 continuations, as do
    // 80..BF and F5..FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        return {1, 0x80, 0xBF};
    }
    if (lead == 0xE0) {
        // A second byte of 80..9F would encode a value below U+0800, which has a shorter form;
        // 0x90 does the same for F0 and U+10000.
        return {2, 0xA0, 0xBF};
    }
    if (lead == 0xED) {
        return {2, 0x80, 0x9F};  // no surrogates
    }
    if (lead >= 0xE1 && lead <= 0xEF) {
        return {2, 0x80, 0xBF};
    }
    if (lead == 0xF0) {
        return {3, 0x90, 0xBF};
    }
    if (lead >= 0xF1 && lead <= 0xF3) {
        return {3, 0x80, 0xBF};
    }
    if (lead == 0xF4) {
        return {3, 0x80, 0x8F};  // nothing above U+10FFFF
    }
    return {0, 0, 0};
}

void appendUtf16(std::u16string& out, char32_t code) {
    if (code < 0x10000) {
        out.push_back(static_cast<char16_t>(code));
        return;
    }
    // U+1F600 leaves 0xF600 here: its upper ten bits give D83D and its lower ten DE00.
    code -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
}

void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // No sequence yields more UTF-16 units than it has bytes, so this is enough.
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<std::uint8_t>(text[i]);
        ++i;
        if (lead < 0x80) {
            out.push_back(lead);
            continue;
        }
        const LeadByte form = leadByte(lead);
        if (form.continuations == 0) {
            out.push_back(kReplacement);
            continue;
        }
        // Bits of the lead byte: 5 for a two-byte form, 4 for three, 3 for four.
        char32_t code = lead & (0x3F >> form.continuations);
        std::size_t taken = 0;
        while (taken < form.continuations && i < text.size()) {
            const auto next = static_cast<std::uint8_t>(text[i]);
            const std::uint8_t low = taken == 0 ? form.secondLow : 0x80;
            const std::uint8_t high = taken == 0 ? form.secondHigh : 0xBF;
            if (next < low || next > high) {
                break;  // `next` is not consumed: it may begin the next sequence
            }
            code = (code << 6) | (next & 0x3F);
            ++taken;
            ++i;
        }
        // E2 82 41 ends up here with one continuation taken: it gives one U+FFFD, and 41 is then
        // read as the letter A.
        if (taken < form.continuations) {
            out.push_back(kReplacement);  // one for the whole maximal subpart
            continue;
        }
        appendUtf16(out, code);
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        // A high surrogate counts only with a low one right behind it; the bound is tested before
        // text[i + 1] is read.
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = kReplacement;
        }
        appendUtf8(out, code);
    }
    return out;
}

std::u16string foldAsciiCase(std::u16string_view text) {
    std::u16string folded(text);
    // Letters outside A..Z stay as they are, so the length never changes and no locale matters.
    for (char16_t& c : folded) {
        if (c >= u'A' && c <= u'Z') {
            c = static_cast<char16_t>(c - u'A' + u'a');
        }
    }
    return folded;
}

}  // namespace kavrolen
