// SPDX-License-Identifier: Apache-2.0
// Writing an output file whole or not at all.
#pragma once

#include <string>

namespace kavrolen::cli {

// Writes `text` to `path` whole or not at all: into a new file beside it,
// flushed to the disk, which then replaces `path` (an existing file of that
// name included). On failure nothing is left behind, `path` is as it was, and
// `reason` says why in the platform's words.
bool writeWholeFile(const std::string& path, const std::string& text, std::string& reason);

}  // namespace kavrolen::cli
