// SPDX-License-Identifier: Apache-2.0
// kavrolen-cli: the command-line front end of Kavrolen.
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>

#include "base/build_info.h"
#include "cli/cli_commands.h"
#include "cli/command_help.h"
#include "cli/command_output.h"
#include "cli/standard_streams.h"
#include "usb/choice/stack_option.h"

int main(int argc, char** argv) {
    using namespace kavrolen::cli;
    useBinaryStandardStreams();
    // Standard output through a buffer that keeps the reason of a failed write.
    DescriptorOutput stdoutBuffer(STDOUT_FILENO);
    std::ostream out(&stdoutBuffer);
    BackendChoice backend;
    std::optional<kavrolen::StackOption> stack;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string problem;
        const kavrolen::StackOptionRead read =
            kavrolen::readStackOption(argc, argv, i, stack, problem);
        if (read == kavrolen::StackOptionRead::Error) {
            std::cerr << "kavrolen-cli: " << problem << "\n" << commandUsage("") << "\n";
            return kExitUsage;
        }
        if (read == kavrolen::StackOptionRead::Read) {
            backend.kind = stack->kind == kavrolen::UsbStackKind::Demo
                               ? BackendChoice::Kind::Demo
                               : BackendChoice::Kind::SimulatedFile;
            backend.fixturePath = stack->fixturePath;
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
        out << (rest.empty() ? programHelp() : commandHelp(rest[0]));
        return finishOutput(out, std::cerr, kExitOk);
    }
    std::cerr << "kavrolen-cli: unknown command '" << command << "'\n" << programHelp();
    return kExitUsage;
}
