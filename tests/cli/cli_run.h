// SPDX-License-Identifier: Apache-2.0
// Runs one command of kavrolen-cli in the test's process, with an empty
// standard input, and keeps what it wrote and its exit status.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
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

// A folder of the test program's own under the system's temporary folder
// ("kavrolen-TAG-test-PID"), made if it is not there.
inline std::filesystem::path testFolder(const std::string& tag) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kavrolen-" + tag + "-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// Writes `content` to NAME in that folder and returns its path.
inline std::string writeTestFile(const std::string& tag, const std::string& name,
                                 const std::string& content) {
    const auto path = testFolder(tag) / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

}  // namespace kavrolen::cli::in_process
