// SPDX-License-Identifier: Apache-2.0
// kavrolen-cli: the command-line front end of Kavrolen.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/build_info.h"
#include "cli/cli_commands.h"
#include "cli/command_help.h"
#include "cli/command_output.h"
#include "cli/standard_streams.h"
#include "usb/choice/stack_option.h"
#if defined(KAVROLEN_HAVE_HOTPLUG)
#include "usb/linux/hotplug/udev_hotplug_monitor.h"
#endif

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
    if (command == "watch") {
        return runWatch(backend, rest, streams);
    }
    if (command == "check") {
        return runCheck(backend, rest, streams);
    }
    if (command == "diff") {
        return runDiff(backend, rest, streams);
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
    // Every argument in UTF-8 from here on (on Windows from the UTF-16
    // command line).
    std::vector<std::string> arguments = programArguments(argc, argv);
    std::vector<char*> pointers;
    for (std::string& argument : arguments) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    argc = static_cast<int>(arguments.size());
    argv = pointers.data();
    // Standard output through a buffer that keeps the reason of a failed write.
    DescriptorOutput stdoutBuffer(STDOUT_FILENO);
    std::ostream out(&stdoutBuffer);
    BackendChoice backend;
#if defined(KAVROLEN_HAVE_HOTPLUG)
    // watch and --wait hear of devices coming and going from udev, or from
    // the kernel where udev does not run.
    backend.openMonitor = [](std::string& error) -> std::unique_ptr<kavrolen::HotplugMonitor> {
        return kavrolen::UdevHotplugMonitor::open(error);
    };
#endif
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
