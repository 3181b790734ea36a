// SPDX-License-Identifier: Apache-2.0
// The help texts of kavrolen-cli: the program's (--help) and each command's
// (COMMAND --help), and the one-line usage a usage error ends with.
#pragma once

#include <string_view>

// The folder where the kavrolen-cli package installs the documents and the
// examples that the help texts and the manual page name (a string literal, so
// that the texts can be joined with it).
#define KAVROLEN_INSTALLED_DOCS "/usr/share/doc/kavrolen-cli/"

namespace kavrolen::cli {

// The whole program's help.
const char* programHelp();

// The paragraph on how text from a device shows its control characters on
// stdout and stderr, for the help texts that do not take it from here.
const char* controlsHelp();

// "Usage: kavrolen-cli ... COMMAND ..." for one command ("list", "tree",
// "report", "capture", "decode"); the program's usage for any other word.
const char* commandUsage(std::string_view command);

// A command's help: its usage, what it does, every option, examples.
const char* commandHelp(std::string_view command);

}  // namespace kavrolen::cli
