// SPDX-License-Identifier: Apache-2.0
// One run of a device command with string streams, for the CLI's tests.
#pragma once

#include <sstream>
#include <string>

#include "cli/cli_commands.h"

namespace kavrolen::test {

using cli::Arguments;
using cli::BackendChoice;
using cli::CommandStreams;

struct CliRun {
    int code;
    std::string out;
    std::string err;
};

using Command = int (*)(const BackendChoice&, const Arguments&, CommandStreams);

// Runs `command` over `choice` with empty stdin; its exit code, stdout and
// stderr.
inline CliRun run(Command command, const BackendChoice& choice, Arguments args) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const int code = command(choice, args, CommandStreams{in, out, err});
    return {code, out.str(), err.str()};
}

}  // namespace kavrolen::test
