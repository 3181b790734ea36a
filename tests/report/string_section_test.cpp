// SPDX-License-Identifier: Apache-2.0
// The extended report's "String Descriptors" section: the language list,
// every string in every language, and the entries that carry no text.
#include "report/string_section.h"

#include <gtest/gtest.h>

#include "report_blocks.h"
#include "test_support.h"

namespace kavrolen {
namespace {

using test::crlf;
using test::stringEntry;
using test::u8;

std::string section(const StringList& strings) {
    ReportWriter writer;
    printStringSection(writer, strings);
    return u8(writer.ReportText);
}

constexpr const char* kOpening =
    "String Descriptors:\n------------------------------\n\n"
    "Value\tValuename\n";

TEST(StringSection, EveryStringInEveryLanguage) {
    const StringList strings = {
        stringEntry(0, 0, std::u16string{0x0409, 0x0407, 0x1234}),
        stringEntry(1, 0x0409, u"Maker"),
        stringEntry(1, 0x0407, u"Hersteller"),
        stringEntry(2, 0x0409, u"Gadget"),
        stringEntry(2, 0x0407, u"Ger\u00E4t"),
        stringEntry(2, 0x1234, u"?"),
    };
    EXPECT_EQ(section(strings),
              u8(crlf(std::string(kOpening) +
                      "0x0409\twLANGID   (English (United States))\n"
                      "0x0407\twLANGID   (German (Germany))\n"
                      "0x1234\twLANGID\n"
                      "0x01\tString, language 0x0409 (English (United States))   (Maker)\n"
                      "0x01\tString, language 0x0407 (German (Germany))   (Hersteller)\n"
                      "0x02\tString, language 0x0409 (English (United States))   (Gadget)\n"
                      "0x02\tString, language 0x0407 (German (Germany))   (Ger\u00E4t)\n"
                      "0x02\tString, language 0x1234   (?)\n"
                      "\n")));
}

TEST(StringSection, EntriesWithoutText) {
    StringDescriptorEntry failedList;  // string 0's request failed
    StringDescriptorEntry failedString;
    failedString.index = 3;
    failedString.languageId = 0x0409;
    EXPECT_EQ(section({failedList, failedString}),
              u8(crlf(std::string(kOpening) +
                      "ERROR: String descriptor 0 (the language list) is not available\n"
                      "0x03\tString, language 0x0409 (English (United States))   ERROR: not "
                      "available\n\n")));
    EXPECT_EQ(section({stringEntry(0, 0, u"")}),
              u8(crlf(std::string(kOpening) + "String descriptor 0 lists no language\n\n")));
    // A text with a zero unit ends there, as in the default report's annotation.
    EXPECT_EQ(section({stringEntry(0, 0, u"\u0409"),
                       stringEntry(1, 0x0409, std::u16string(u"ab\0cd", 5))}),
              u8(crlf(std::string(kOpening) +
                      "0x0409\twLANGID   (English (United States))\n"
                      "0x01\tString, language 0x0409 (English (United States))   (ab)\n\n")));
    // No strings at all: no section, nor for a stalled string 0 alone.
    EXPECT_EQ(section({}), "");
    EXPECT_EQ(section({failedList}), "");
}

}  // namespace
}  // namespace kavrolen
