// SPDX-License-Identifier: Apache-2.0
// The one UTF-8/UTF-16 conversion: well-formed text at every length boundary
// both ways, and ill-formed UTF-8 with one U+FFFD per maximal subpart, as in
// the examples of Unicode §3.9 ("U+FFFD Substitution of Maximal Subparts").
#include "base/utf_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kavrolen {
namespace {

// UTF-16 units as hex, for readable failures.
std::string units(std::u16string_view text) {
    std::string out;
    for (const char16_t unit : text) {
        char piece[8];
        std::snprintf(piece, sizeof piece, "%04X ", static_cast<unsigned>(unit));
        out += piece;
    }
    return out;
}

TEST(Utf8ToUtf16, WellFormedTextAtEveryLengthBoundary) {
    struct Case {
        const char* name;
        std::string_view utf8;
        std::u16string_view utf16;
    };
    const Case cases[] = {
        {"empty", "", u""},
        {"ASCII with a zero byte", std::string_view("a\0b", 3), std::u16string_view(u"a\0b", 3)},
        {"U+007F, the last one-byte form", "\x7F", u"\u007F"},
        {"U+0080, the first two-byte form", "\xC2\x80", u"\u0080"},
        {"U+07FF", "\xDF\xBF", u"\u07FF"},
        {"U+0800, the first three-byte form", "\xE0\xA0\x80", u"\u0800"},
        {"U+D7FF, below the surrogates", "\xED\x9F\xBF", u"\uD7FF"},
        {"U+E000, above the surrogates", "\xEE\x80\x80", u"\uE000"},
        {"U+FFFF", "\xEF\xBF\xBF", u"\uFFFF"},
        {"U+10000, the first four-byte form", "\xF0\x90\x80\x80", u"\U00010000"},
        {"U+10FFFF, the last code point", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        {"mixed text", "Gr\xC3\xBC\xC3\x9F \xE4\xB8\xAD \xF0\x9F\x94\x8C", u"Grüß 中 \U0001F50C"},
    };
    for (const Case& c : cases) {
        const std::u16string converted = utf8ToUtf16(c.utf8);
        EXPECT_EQ(units(converted), units(c.utf16)) << c.name;
        EXPECT_EQ(utf16ToUtf8(converted), c.utf8) << c.name << ": the way back";
    }
}

TEST(Utf8ToUtf16, OneReplacementPerMaximalSubpart) {
    constexpr char16_t R = u'\uFFFD';
    struct Case {
        const char* name;
        std::string_view utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        // The standard's example of the practice: a cut-off four-byte form,
        // a cut-off three-byte form, a lone lead byte, stray continuations.
        {"the example of the practice",
         "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         {u'a', R, R, R, u'b', R, u'c', R, R, u'd'}},
        // Non-shortest forms: C0 and C1 begin nothing, E0 needs A0..BF next
        // and F0 needs 90..BF, so each byte stands alone.
        {"non-shortest forms",
         "\xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41",
         {R, R, R, R, R, R, R, R, u'A'}},
        // Surrogates: ED needs 80..9F next.
        {"surrogates", "\xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41", {R, R, R, R, R, R, R, R, u'A'}},
        // Beyond U+10FFFF (F4 needs 80..8F next), FF, stray continuation bytes.
        {"other ill-formed sequences",
         "\xF4\x91\x92\x93\xFF\x41\x80\xBF\x42",
         {R, R, R, R, R, u'A', R, R, u'B'}},
        // Sequences cut short: each lead byte with the continuations it has.
        {"truncated sequences", "\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41", {R, R, R, R, u'A'}},
        {"a stray continuation byte",
         "a\x80"
         "b",
         {u'a', R, u'b'}},
        {"a sequence cut short by the end", "a\xC3", {u'a', R}},
        {"a four-byte form cut short by the end", "\xF0\x9F\x94", {R}},
        {"a sequence cut short by ASCII", "\xC3(x", {R, u'(', u'x'}},
        {"a lead byte after a lead byte", "\xE2\xC3\xA4", {R, u'\u00E4'}},
        {"F5 to FF begin nothing",
         "\xF5\x80\xF8\x88\x80\x80\x80\xFE\xFF",
         {R, R, R, R, R, R, R, R, R}},
        {"an overlong form of '/'", "\xE0\x80\xAF", {R, R, R}},
        {"the surrogate U+D800", "\xED\xA0\x80", {R, R, R}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(units(utf8ToUtf16(c.utf8)), units(c.utf16)) << c.name;
    }
}

TEST(Utf16ToUtf8, UnpairedSurrogatesBecomeReplacements) {
    struct Case {
        const char* name;
        std::u16string utf16;
        std::string_view utf8;
    };
    const Case cases[] = {
        {"a pair", {0xD83D, 0xDD0C}, "\xF0\x9F\x94\x8C"},
        {"a high surrogate at the end", {u'a', 0xD83D}, "a\xEF\xBF\xBD"},
        {"a high surrogate before a letter",
         {0xD83D, u'a'},
         "\xEF\xBF\xBD"
         "a"},
        {"a low surrogate alone",
         {0xDD0C, u'a'},
         "\xEF\xBF\xBD"
         "a"},
        {"two high surrogates, then a low one",
         {0xD83D, 0xD83D, 0xDD0C},
         "\xEF\xBF\xBD\xF0\x9F\x94\x8C"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8) << c.name;
    }
}

}  // namespace
}  // namespace kavrolen
