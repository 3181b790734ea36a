// SPDX-License-Identifier: Apache-2.0
#include "report/string_section.h"

#include <algorithm>

namespace kavrolen {
namespace {

struct Language {
    std::uint16_t id;
    std::u16string_view name;
};

// The language IDs that devices commonly report (primary language in the low
// ten bits, sublanguage above them).
constexpr Language kLanguages[] = {
    {0x0401, u"Arabic (Saudi Arabia)"},
    {0x0404, u"Chinese (Taiwan)"},
    {0x0405, u"Czech"},
    {0x0406, u"Danish"},
    {0x0407, u"German (Germany)"},
    {0x0408, u"Greek"},
    {0x0409, u"English (United States)"},
    {0x040B, u"Finnish"},
    {0x040C, u"French (France)"},
    {0x040D, u"Hebrew"},
    {0x040E, u"Hungarian"},
    {0x0410, u"Italian (Italy)"},
    {0x0411, u"Japanese"},
    {0x0412, u"Korean"},
    {0x0413, u"Dutch (Netherlands)"},
    {0x0414, u"Norwegian (Bokmal)"},
    {0x0415, u"Polish"},
    {0x0416, u"Portuguese (Brazil)"},
    {0x0419, u"Russian"},
    {0x041D, u"Swedish"},
    {0x041E, u"Thai"},
    {0x041F, u"Turkish"},
    {0x0421, u"Indonesian"},
    {0x0422, u"Ukrainian"},
    {0x042A, u"Vietnamese"},
    {0x0804, u"Chinese (PRC)"},
    {0x0807, u"German (Switzerland)"},
    {0x0809, u"English (United Kingdom)"},
    {0x080A, u"Spanish (Mexico)"},
    {0x0816, u"Portuguese (Portugal)"},
    {0x0C07, u"German (Austria)"},
    {0x0C09, u"English (Australia)"},
    {0x0C0A, u"Spanish (Spain)"},
    {0x0C0C, u"French (Canada)"},
    {0x1009, u"English (Canada)"},
};

// "0x0409" and, for a named language, " (English (United States))".
std::u16string languageText(std::uint16_t languageId) {
    std::u16string text = formatText(u"0x%04X", languageId);
    const std::u16string_view name = languageName(languageId);
    if (!name.empty()) {
        text += u" (";
        text += name;
        text += u")";
    }
    return text;
}

}  // namespace

std::u16string_view languageName(std::uint16_t languageId) {
    for (const Language& language : kLanguages) {
        if (language.id == languageId) {
            return language.name;
        }
    }
    return {};
}

void printStringSection(ReportWriter& writer, const StringList& strings) {
    // A device without strings may stall string descriptor 0 (USB 2.0
    // §9.6.7): with nothing else fetched there is nothing to show, as when no
    // scan ran at all.
    const bool anyString = std::any_of(
        strings.begin(), strings.end(),
        [](const StringDescriptorEntry& e) { return e.index != 0 || e.text.has_value(); });
    if (!anyString) {
        return;
    }
    printBlockTitle(writer, u"String Descriptors:\r\n");
    writer.ReportText.append(u"Value\tValuename\r\n");
    for (const StringDescriptorEntry& entry : strings) {
        if (entry.index != 0) {
            continue;
        }
        if (!entry.text) {
            writer.ReportText.append(
                u"ERROR: String descriptor 0 (the language list) is not available\r\n");
            continue;
        }
        if (entry.text->empty()) {
            writer.ReportText.append(u"String descriptor 0 lists no language\r\n");
        }
        for (const char16_t id : *entry.text) {
            appendFormat(writer, u"0x%04X\twLANGID", static_cast<std::uint16_t>(id));
            const std::u16string_view name = languageName(id);
            if (!name.empty()) {
                appendFormat(writer, u"   (%s)", name);
            }
            writer.ReportText.append(u"\r\n");
        }
    }
    for (const StringDescriptorEntry& entry : strings) {
        if (entry.index == 0) {
            continue;
        }
        appendFormat(writer, u"0x%02X\tString, language %s", entry.index,
                     languageText(entry.languageId));
        if (entry.text) {
            // As the default report annotates a string: up to its first zero unit.
            appendFormat(writer, u"   (%s)\r\n", *entry.text);
        } else {
            writer.ReportText.append(u"   ERROR: not available\r\n");
        }
    }
    writer.ReportText.append(u"\r\n");
}

}  // namespace kavrolen
