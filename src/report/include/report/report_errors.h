// SPDX-License-Identifier: Apache-2.0
// Where the ERROR lines of a device's report stand: the buffer the report was
// walking and the offset of the descriptor in it, so that the checker can hold
// every one of them as a finding. A header alone: the checker reads it too.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kavrolen {

// The buffers a device's report walks.
enum class ReportBuffer {
    Device,                   // the device descriptor
    Qualifier,                // the device qualifier
    Configuration,            // a configuration set, by index
    OtherSpeedConfiguration,  // an other speed configuration set, by index
    Bos,                      // the BOS set (extended report)
    Hub,                      // the hub descriptor (extended report)
    Strings,                  // the string section (extended report)
};

struct ReportError {
    ReportBuffer buffer = ReportBuffer::Device;
    std::size_t index = 0;              // the configuration index (0 for the other kinds)
    std::optional<std::size_t> offset;  // of the descriptor in the buffer; none for strings
    std::u16string line;                // the line, without its break and leading blanks
};

// Whether a line of the report is an ERROR line: "ERROR" starts a message,
// at the line's start, after blanks or after "(".
inline bool isReportErrorLine(std::u16string_view line) {
    for (std::size_t at = line.find(u"ERROR"); at != std::u16string_view::npos;
         at = line.find(u"ERROR", at + 1)) {
        if (at == 0 || line[at - 1] == u' ' || line[at - 1] == u'\t' || line[at - 1] == u'(') {
            return true;
        }
    }
    return false;
}

}  // namespace kavrolen
