// SPDX-License-Identifier: Apache-2.0
// The --json commands over a simulated stack made from the input: `list
// --json`, `tree -v --json`, `report all --json` and `check all --json`, and
// `check --decode FILE --json` over the configuration bytes under a file name
// that need not be UTF-8. Every document they write must parse strictly
// (nlohmann::json::parse, which refuses text that is not UTF-8), and a
// command that succeeds must write one. The first byte chooses the stack:
//
// - 'F': a fixture bundle (support/fixture_bundle.h), as fuzz_fixture reads.
// - anything else: one described device on a root hub, the first byte its
//   flags (bits 1..0 the speed; bit 2: a qualifier of 10 bytes follows the
//   device descriptor; bit 3: the configuration is also the other-speed
//   one), then the 18-byte device descriptor, a configuration set, a BOS set
//   and up to 8 string descriptors (indexes 1 to 8), each as a 16-bit length
//   and its bytes.
//
// Requests that never complete are answered at once: the wait is not what is
// being tested here.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "cli/cli_commands.h"
#include "support/fixture_bundle.h"
#include "support/fuzz_input.h"
#include "usb/sim/simulated_stack.h"

namespace {

using namespace kavrolen;

std::filesystem::path workFolder() {
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("kavrolen-fuzz-json-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

std::vector<std::uint8_t> lengthAndBytes(fuzz::FuzzInput& in) {
    return in.bytes(in.word());
}

sim::SimulatedStack describedDevice(fuzz::FuzzInput& in) {
    const std::uint8_t flags = in.byte();
    sim::Device device;
    device.connection.speed = flags & 0x03;
    device.connection.deviceAddress = 2;
    std::array<std::uint8_t, 18> descriptor{};
    const auto bytes = in.bytes(18);
    std::copy(bytes.begin(), bytes.end(), descriptor.begin());
    device.deviceDescriptor = descriptor;
    if ((flags & 0x04) != 0) {
        device.qualifier = sim::Reply{0, in.bytes(10)};
    }
    const std::vector<std::uint8_t> configuration = lengthAndBytes(in);
    device.connection.currentConfigurationValue = configuration.size() > 5 ? configuration[5] : 0;
    device.configurations.push_back(sim::Reply{0, configuration});
    if ((flags & 0x08) != 0) {
        device.otherSpeedConfigurations.push_back(sim::Reply{0, configuration});
    }
    const std::vector<std::uint8_t> bos = lengthAndBytes(in);
    if (!bos.empty()) {
        device.descriptorAnswers.push_back({0x0F00, 0, std::nullopt, sim::Reply{0, bos}});
    }
    for (std::uint8_t index = 1; index <= 8 && !in.exhausted(); ++index) {
        sim::StringEntry string;
        string.index = index;
        string.bytes = lengthAndBytes(in);
        device.strings.push_back(std::move(string));
    }
    sim::Hub rootHub;
    rootHub.name = u"rh";
    rootHub.ports.push_back(sim::Port{0, std::move(device), std::nullopt});
    sim::HostController controller;
    controller.path = u"hc";
    controller.rootHub = std::move(rootHub);
    sim::SimulatedStack stack;
    stack.hostControllers.push_back(std::move(controller));
    return stack;
}

std::string writeFile(const std::string& name, const std::string& content) {
    const std::filesystem::path path = workFolder() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
    return path.string();
}

// Runs one command; its document must parse strictly.
void runStrictly(int (*command)(const cli::BackendChoice&, const cli::Arguments&,
                                cli::CommandStreams),
                 const cli::BackendChoice& backend, const cli::Arguments& args) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    const int code = command(backend, args, cli::CommandStreams{in, out, err});
    const bool succeeded = code == cli::kExitOk || code == cli::kExitFindings;
    if (succeeded && out.str().empty()) {
        std::abort();  // a command that succeeds writes its document
    }
    if (!out.str().empty() && !nlohmann::json::accept(out.str())) {
        std::abort();  // not one strict JSON document
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    sim::SimulatedStack stack;
    std::vector<std::uint8_t> rawBytes;
    if (data[0] == 'F') {
        const std::string input(reinterpret_cast<const char*>(data + 1), size - 1);
        const fuzz::FixtureBundle bundle(input);
        sim::FixtureLoad load = sim::parseFixture(bundle.text(), "fuzz.json", bundle.reader());
        if (!load) {
            return 0;
        }
        stack = std::move(*load.stack);
    } else {
        fuzz::FuzzInput in(data, size);
        stack = describedDevice(in);
        const auto& device = *stack.hostControllers[0].rootHub->ports[0].device;
        rawBytes.assign(device.deviceDescriptor->begin(), device.deviceDescriptor->end());
        rawBytes.insert(rawBytes.end(), device.configurations[0].bytes.begin(),
                        device.configurations[0].bytes.end());
    }
    stack.requestTimeout = std::chrono::milliseconds(0);
    const cli::BackendChoice backend{cli::BackendChoice::Kind::SimulatedFile,
                                     writeFile("stack.json", sim::writeFixture(stack))};
    runStrictly(cli::runList, backend, {"--hubs", "--json"});
    runStrictly(cli::runTree, backend, {"-v", "--json"});
    runStrictly(cli::runReport, backend, {"all", "--json"});
    runStrictly(cli::runCheck, backend, {"all", "--json"});
    if (!rawBytes.empty()) {
        // A file name of bytes that are not UTF-8 (any byte but NUL and '/').
        std::string name = "set-";
        name.push_back(static_cast<char>(0x80 | data[size - 1]));
        const std::string file(rawBytes.begin(), rawBytes.end());
        runStrictly(cli::runCheck, backend,
                    {"--decode", writeFile(name + ".bin", file), "--binary", "--json"});
    }
    return 0;
}
