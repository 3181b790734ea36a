// SPDX-License-Identifier: Apache-2.0
// How the device commands grow with the size of the stack: `list`, `tree`,
// `report all`, `check all` and `report all --json` on simulated stacks of
// 1,000 and 10,000 devices, each read from its fixture as --simulate reads
// it. Every command must stay linear: at 10,000 devices it may take at most
// 12 times as long as at 1,000 (the exit status is 1 otherwise).
//
// The stack is made in code: twelve devices on each host controller (834
// controllers for 10,000 devices), two on the root hub and two on each of five
// hubs chained below it, so that hubs go five deep. Every device has a HID
// configuration, three strings, a driver key and a description, as a
// capture of a live stack holds them.
//
//   scale_timing                       times the commands, best of 3 rounds
//   scale_timing --rounds N            best of N rounds
//   scale_timing --sizes 200 1000 --limit 12
//                                      other sizes and another limit (the
//                                      test suite's quick run)
//   scale_timing --write DEVICES FILE  writes the fixture of such a stack
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "cli/cli_commands.h"
#include "usb/sim/simulated_stack.h"

namespace kavrolen {
namespace {

constexpr int kDevicesPerController = 12;
constexpr int kHubDepth = 5;

std::u16string text16(const std::string& text) {
    return std::u16string(text.begin(), text.end());
}

// A full-speed HID mouse: configuration, interface, HID and endpoint
// descriptors (USB 2.0 §9.6.3-§9.6.6, HID 1.11 §6.2.1).
std::vector<std::uint8_t> mouseConfiguration() {
    return {0x09, 0x02, 0x22, 0x00, 0x01, 0x01, 0x00, 0xA0, 0x32,  // configuration
            0x09, 0x04, 0x00, 0x00, 0x01, 0x03, 0x01, 0x02, 0x00,  // interface
            0x09, 0x21, 0x11, 0x01, 0x00, 0x01, 0x22, 0x34, 0x00,  // HID
            0x07, 0x05, 0x81, 0x03, 0x04, 0x00, 0x0A};             // interrupt IN
}

sim::Device device(int number, int address) {
    sim::Device d;
    d.connection.speed = 1;
    d.connection.deviceAddress = static_cast<std::uint16_t>(address);
    d.connection.currentConfigurationValue = 1;
    d.connection.pipes = {{0x07, 0x05, 0x81, 0x03, 0x04, 0x00, 0x0A}};
    const auto product = static_cast<std::uint8_t>(number & 0xFF);
    d.deviceDescriptor = {0x12, 0x01,    0x00, 0x02, 0x00, 0x00, 0x00, 0x08, 0x56,
                          0x4B, product, 0x20, 0x00, 0x01, 0x01, 0x02, 0x03, 0x01};
    d.configurations.push_back({0, mouseConfiguration()});
    d.strings = {{1, 0x0409, u"Scale Devices", {}, 0},
                 {2, 0x0409, text16("Mouse " + std::to_string(number)), {}, 0},
                 {3, 0x0409, text16("SN" + std::to_string(100000 + number)), {}, 0}};
    d.driverKey = text16("{745a17a0-74d3-11d0-b6fe-00a0c90f57da}\\" + std::to_string(number));
    d.description = u"USB Input Device";
    return d;
}

sim::Hub hub(const std::string& name) {
    sim::Hub h;
    h.name = text16(name);
    h.hubDescriptor = {0x09, 0x29, 0x04, 0x00, 0x00, 0x32, 0x64, 0x00, 0xFF};
    h.numberOfPorts = 4;
    return h;
}

// The device part of a hub on a port.
sim::Device hubDevice(int number, int address) {
    sim::Device d;
    d.connection.speed = 2;
    d.connection.deviceAddress = static_cast<std::uint16_t>(address);
    d.connection.currentConfigurationValue = 1;
    d.deviceDescriptor = {0x12, 0x01, 0x00, 0x02, 0x09, 0x00, 0x01, 0x40, 0x56,
                          0x4B, 0x10, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01};
    d.configurations.push_back(
        {0, {0x09, 0x02, 0x19, 0x00, 0x01, 0x01, 0x00, 0xE0, 0x00, 0x09, 0x04, 0x00, 0x00,
             0x01, 0x09, 0x00, 0x00, 0x00, 0x07, 0x05, 0x81, 0x03, 0x01, 0x00, 0x0C}});
    d.driverKey = text16("{36fc9e6c-c465-11cf-8056-444553540000}\\" + std::to_string(number));
    d.description = u"Generic USB Hub";
    return d;
}

sim::SimulatedStack scaleStack(int devices) {
    sim::SimulatedStack stack;
    int made = 0;
    int hubs = 0;
    for (int c = 0; made < devices; ++c) {
        sim::HostController controller;
        controller.path = text16("\\\\?\\pci#scale#" + std::to_string(c));
        controller.driverKey =
            text16("{36fc9e60-c465-11cf-8056-444553540000}\\" + std::to_string(c));
        controller.description = text16("Scale Host Controller " + std::to_string(c));
        controller.rootHub = hub("ROOT_HUB#" + std::to_string(c));
        sim::Hub* at = &*controller.rootHub;
        int address = 1;
        for (int depth = 0; depth <= kHubDepth && made < devices; ++depth) {
            at->ports.resize(4);
            for (int p = 0; p < 2 && made < devices; ++p) {
                at->ports[static_cast<std::size_t>(p)].device = device(made++, ++address);
            }
            if (depth < kHubDepth && made < devices) {
                sim::Port& port = at->ports[2];
                port.device = hubDevice(hubs, ++address);
                port.hub = hub("HUB#" + std::to_string(hubs++));
                at = &*port.hub;
            }
        }
        stack.hostControllers.push_back(std::move(controller));
    }
    return stack;
}

// Where the commands' output goes: counted and dropped, as /dev/null takes it.
class Sink : public std::streambuf {
public:
    std::size_t bytes = 0;

protected:
    int_type overflow(int_type c) override {
        ++bytes;
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char*, std::streamsize n) override {
        bytes += static_cast<std::size_t>(n);
        return n;
    }
};

struct Command {
    const char* name;
    std::vector<std::string> args;
    int (*run)(const cli::BackendChoice&, const cli::Arguments&, cli::CommandStreams);
};

// Best of `rounds` wall-clock times of one command, in seconds.
double timeCommand(const Command& command, const std::string& fixture, int rounds) {
    cli::BackendChoice choice;
    choice.kind = cli::BackendChoice::Kind::SimulatedFile;
    choice.fixturePath = fixture;
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        std::istringstream in;
        Sink sink;
        std::ostream out(&sink);
        std::ostringstream err;
        const auto start = std::chrono::steady_clock::now();
        const int code = command.run(choice, command.args, {in, out, err});
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (code != cli::kExitOk && code != cli::kExitFindings) {
            std::cerr << command.name << ": exit " << code << ": " << err.str();
            std::exit(2);
        }
        best = std::min(best, took.count());
    }
    return best;
}

bool writeFixtureFile(int devices, const std::string& path) {
    std::ofstream file(path, std::ios::binary);
    file << sim::writeFixture(scaleStack(devices));
    return static_cast<bool>(file.flush());
}

}  // namespace
}  // namespace kavrolen

int main(int argc, char** argv) {
    using namespace kavrolen;
    int rounds = 3;
    int sizes[2] = {1000, 10000};
    double limit = 12.0;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "--write") {
        return writeFixtureFile(std::atoi(args[1].c_str()), args[2]) ? 0 : 1;
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--rounds" && i + 1 < args.size()) {
            rounds = std::max(1, std::atoi(args[++i].c_str()));
        } else if (args[i] == "--sizes" && i + 2 < args.size()) {
            sizes[0] = std::max(1, std::atoi(args[++i].c_str()));
            sizes[1] = std::max(1, std::atoi(args[++i].c_str()));
        } else if (args[i] == "--limit" && i + 1 < args.size()) {
            limit = std::atof(args[++i].c_str());
        } else {
            std::cerr << "usage: scale_timing [--rounds N] [--sizes SMALL LARGE] [--limit RATIO]\n"
                         "       scale_timing --write DEVICES FILE\n";
            return 2;
        }
    }
    const Command commands[] = {
        {"list", {}, &cli::runList},
        {"tree", {}, &cli::runTree},
        {"report all", {"all"}, &cli::runReport},
        {"check all", {"all"}, &cli::runCheck},
        {"report all --json", {"all", "--json"}, &cli::runReport},
    };
    std::string fixtures[2];
    for (int i = 0; i < 2; ++i) {
        std::string name =
            (std::filesystem::temp_directory_path() / "kavrolen-scale-XXXXXX").string();
        const int fd = ::mkstemp(name.data());
        if (fd < 0) {
            std::perror("mkstemp");
            return 2;
        }
        ::close(fd);
        fixtures[i] = name;
        if (!writeFixtureFile(sizes[i], fixtures[i])) {
            std::cerr << "cannot write " << fixtures[i] << "\n";
            return 2;
        }
    }
    std::printf("%-20s %10d %10d  (devices; seconds, best of %d)\n", "command", sizes[0], sizes[1],
                rounds);
    bool linear = true;
    for (const Command& command : commands) {
        const double small = timeCommand(command, fixtures[0], rounds);
        const double large = timeCommand(command, fixtures[1], rounds);
        const double ratio = large / small;
        linear = linear && ratio <= limit;
        std::printf("%-20s %10.3f %10.3f  ratio %.2f%s\n", command.name, small, large, ratio,
                    ratio <= limit ? "" : "  (beyond the limit)");
    }
    for (const std::string& fixture : fixtures) {
        std::remove(fixture.c_str());
    }
    std::printf("limit: %.1f times\n", limit);
    return linear ? 0 : 1;
}
