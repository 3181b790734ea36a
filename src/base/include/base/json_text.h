// SPDX-License-Identifier: Apache-2.0
// The one way every JSON document of the program becomes text: the fixtures
// that capture writes, the documents of --json, the findings of check.
#pragma once

#include <string>

namespace kavrolen {

// Two-space indentation and a closing line break. A text member that is not
// valid UTF-8 (a file name from the command line, bytes a device sent) has
// each invalid byte replaced by U+FFFD, so that writing never throws and
// every writer replaces them alike. `Json` is an nlohmann::basic_json.
template <typename Json>
std::string jsonDocumentText(const Json& document) {
    return document.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace kavrolen
