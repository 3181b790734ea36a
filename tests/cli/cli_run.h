// SPDX-License-Identifier: Apache-2.0
// Runs one command of kavrolen-cli in the test's process, with an empty
// standard input, and keeps what it wrote and its exit status.
#pragma once

#include <sstream>
#include <string>

#include "cli/cli_commands.h"

namespace kavrolen::cli::in_process {

struct CliRun {
    int code;
    std::string out;
    std::string err;
};

using Command = int (*)(const BackendChoice&, const Arguments&, CommandStreams);

inline CliRun run(Command command, const BackendChoice& choice, const Arguments& args) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const int code = command(choice, args, CommandStreams{in, out, err});
    return {code, out.str(), err.str()};
}

}  // namespace kavrolen::cli::in_process
