// SPDX-License-Identifier: Apache-2.0
#include "report/text_encoding.h"

namespace kavrolen {

std::string toSavedReportBytes(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char16_t unit : text) {
        if (unit == u'\r') {
            continue;
        }
        if (unit == u'\n') {
            out.append("\r\n");
        } else if (unit >= 0x0001 && unit <= 0x00FF) {
            out.push_back(static_cast<char>(unit));
        }
    }
    return out;
}

}  // namespace kavrolen
