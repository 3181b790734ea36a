// SPDX-License-Identifier: Apache-2.0
// kavrolen-cli: the command-line front end of Kavrolen.
#include <unistd.h>

#include <cstring>
#include <exception>
#include <iostream>
#include <string>

#include "base/build_info.h"
#include "cli/cli_commands.h"
#include "cli/command_help.h"
#include "cli/command_output.h"
#include "cli/standard_streams.h"

namespace {

// Runs one command; kExitUsage for a command that does not exist.
int runCommand(const std::string& command, const kavrolen::cli::BackendChoice& backend,
               const kavrolen::cli::Arguments& rest, kavrolen::cli::CommandStreams streams) {
    using namespace kavrolen::cli;
    if (command == "decode") {
        return runDecode(rest, streams);
    }
    if (command == "list") {
        return runList(backend, rest, streams);
    }
    if (command == "tree") {
        return runTree(backend, rest, streams);
    }
    if (command == "report") {
        return runReport(backend, rest, streams);
    }
    if (command == "capture") {
        return runCapture(backend, rest, streams);
    }
    if (command == "check") {
        return runCheck(backend, rest, streams);
    }
    if (command == "help") {
        streams.out << (rest.empty() ? programHelp() : commandHelp(rest[0]));
        return finishOutput(streams.out, streams.err, kExitOk);
    }
    streams.err << "kavrolen-cli: unknown command '" << command << "'\n" << programHelp();
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kavrolen::cli;
    useBinaryStandardStreams();
    // Standard output through a buffer that keeps the reason of a failed write.
    DescriptorOutput stdoutBuffer(STDOUT_FILENO);
    std::ostream out(&stdoutBuffer);
    BackendChoice backend;
    bool simulate = false;
    bool demo = false;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--simulate" || arg.rfind("--simulate=", 0) == 0) {
            std::string path;
            if (arg == "--simulate") {
                path = i + 1 < argc ? argv[++i] : "";
            } else {
                path = arg.substr(std::strlen("--simulate="));
            }
            // A missing name and an empty one alike: nothing is read.
            if (path.empty()) {
                std::cerr << "kavrolen-cli: --simulate needs a fixture file\n"
                          << commandUsage("") << "\n";
                return kExitUsage;
            }
            if (simulate || demo) {
                std::cerr << "kavrolen-cli: choose one stack: --simulate FILE or --demo, once\n"
                          << commandUsage("") << "\n";
                return kExitUsage;
            }
            simulate = true;
            backend.kind = BackendChoice::Kind::SimulatedFile;
            backend.fixturePath = path;
        } else if (arg == "--demo") {
            if (simulate || demo) {
                std::cerr << "kavrolen-cli: choose one stack: --simulate FILE or --demo, once\n"
                          << commandUsage("") << "\n";
                return kExitUsage;
            }
            demo = true;
            backend.kind = BackendChoice::Kind::Demo;
        } else if (arg == "-h" || arg == "--help") {
            out << programHelp();
            return finishOutput(out, std::cerr, kExitOk);
        } else if (arg == "--version") {
            out << "kavrolen-cli " << kavrolen::version::kText << "\n";
            return finishOutput(out, std::cerr, kExitOk);
        } else {
            break;
        }
    }
    if (i >= argc) {
        std::cerr << programHelp();
        return kExitUsage;
    }
    const std::string command = argv[i++];
    Arguments rest(argv + i, argv + argc);
    CommandStreams streams{std::cin, out, std::cerr};
    try {
        return runCommand(command, backend, rest, streams);
    } catch (const std::exception& e) {
        // A last resort: a fault of the program ends the command with a
        // message, never with an abort and a core dump.
        out.flush();
        std::cerr << "kavrolen-cli: internal error in '" << command << "': " << e.what() << '\n';
        return kExitFailure;
    } catch (...) {
        out.flush();
        std::cerr << "kavrolen-cli: internal error in '" << command << "'\n";
        return kExitFailure;
    }
}
