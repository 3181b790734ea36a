// SPDX-License-Identifier: Apache-2.0
// kavrolen-cli: the command-line front end of Kavrolen.
#include <cstring>
#include <iostream>
#include <string>

#include "base/build_info.h"
#include "cli/cli_commands.h"
#include "cli/standard_streams.h"

namespace {

constexpr const char* kUsage =
    "Usage: kavrolen-cli [--simulate FILE | --demo] COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  decode [--single] [--extended] [--lf] [--hex|--binary] [FILE|-]\n"
    "                      decode raw descriptor bytes (binary or hex text)\n"
    "  list                list the attached USB devices, numbered from 1\n"
    "  report N|all [-o FILE] [--lf] [--extended]\n"
    "                      write the report of device N, or of every device\n"
    "                      (--extended: with every block beyond the default report)\n"
    "  capture FILE        record the USB stack, with every answer, as a fixture\n"
    "                      for --simulate\n"
    "\n"
    "Options:\n"
    "  --simulate FILE     read a simulated USB stack from a JSON fixture\n"
    "  --demo              read the built-in demo USB stack\n"
    "  -h, --help          show this help\n"
    "  --version           show the version\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace kavrolen::cli;
    useBinaryStandardStreams();
    BackendChoice backend;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--simulate") {
            if (i + 1 >= argc) {
                std::cerr << "kavrolen-cli: --simulate needs a fixture file\n";
                return kExitUsage;
            }
            backend.kind = BackendChoice::Kind::SimulatedFile;
            backend.fixturePath = argv[++i];
        } else if (arg.rfind("--simulate=", 0) == 0) {
            backend.kind = BackendChoice::Kind::SimulatedFile;
            backend.fixturePath = arg.substr(std::strlen("--simulate="));
        } else if (arg == "--demo") {
            backend.kind = BackendChoice::Kind::Demo;
        } else if (arg == "-h" || arg == "--help") {
            std::cout << kUsage;
            return kExitOk;
        } else if (arg == "--version") {
            std::cout << "kavrolen-cli " << kavrolen::version::kText << "\n";
            return kExitOk;
        } else {
            break;
        }
    }
    if (i >= argc) {
        std::cerr << kUsage;
        return kExitUsage;
    }
    const std::string command = argv[i++];
    Arguments rest(argv + i, argv + argc);
    CommandStreams streams{std::cin, std::cout, std::cerr};
    if (command == "decode") {
        return runDecode(rest, streams);
    }
    if (command == "list") {
        return runList(backend, rest, streams);
    }
    if (command == "report") {
        return runReport(backend, rest, streams);
    }
    if (command == "capture") {
        return runCapture(backend, rest, streams);
    }
    std::cerr << "kavrolen-cli: unknown command '" << command << "'\n" << kUsage;
    return kExitUsage;
}
