// SPDX-License-Identifier: Apache-2.0
// Reads whole fixture files: the input is the fixture's JSON text, then, after
// a NUL byte, the files it may refer to as NAME NUL CONTENT NUL ... (a file
// system of its own in memory, with the rules of a fixture's folder: no
// absolute name, none that leads out of it). A fixture that reads must also
// write and read back to the same stack, and every device of it must be
// reachable through the seam, its default or extended report built, without a
// crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>

#include "usb/sim/simulated_stack.h"
#include "usb/usb_topology.h"

namespace {

// The fixture text, and the files after it.
std::string_view splitFiles(std::string_view input, std::map<std::string, std::string>& files) {
    const std::size_t end = input.find('\0');
    if (end == std::string_view::npos) {
        return input;
    }
    std::string_view rest = input.substr(end + 1);
    while (!rest.empty()) {
        const std::size_t nameEnd = rest.find('\0');
        const std::string name(rest.substr(0, nameEnd));
        rest = nameEnd == std::string_view::npos ? std::string_view() : rest.substr(nameEnd + 1);
        const std::size_t contentEnd = rest.find('\0');
        files[name] = std::string(rest.substr(0, contentEnd));
        rest =
            contentEnd == std::string_view::npos ? std::string_view() : rest.substr(contentEnd + 1);
    }
    return input.substr(0, end);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavrolen;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::map<std::string, std::string> files;
    const std::string_view text = splitFiles(input, files);
    const sim::FixtureFileReader reader = [&files](const std::string& reference,
                                                   std::string& content, std::string& error) {
        if (!sim::checkDescriptorFileName(reference, error)) {
            return false;
        }
        const auto found = files.find(reference);
        if (found == files.end()) {
            error = "cannot read " + reference + ": No such file or directory";
            return false;
        }
        content = found->second;
        return true;
    };
    sim::FixtureLoad load = sim::parseFixture(text, "fuzz.json", reader);
    if (!load) {
        if (load.error.empty()) {
            std::abort();  // a refused fixture always says why
        }
        return 0;
    }
    const std::string written = sim::writeFixture(*load.stack);
    sim::FixtureLoad again = sim::parseFixture(written, "written.json");
    if (!again || !(*again.stack == *load.stack)) {
        std::abort();  // what the writer writes must read back as the same stack
    }
    // Requests that never complete are answered at once: the wait is not what
    // is being tested here.
    load.stack->requestTimeout = std::chrono::milliseconds(0);
    ScopedPlatformBackend backend(sim::makeSimulatedBackend(std::move(*load.stack)));
    UsbTopology topology;
    topology.setExtendedReport(size % 2 == 1);
    topology.enumerate();
    for (std::size_t i = 0; i < topology.devices().size() && i < 8; ++i) {
        std::u16string report;
        topology.buildDeviceReport(i, report);
    }
    for (std::size_t i = 0; i < topology.externalHubs().size() && i < 4; ++i) {
        std::u16string report;
        DeviceSnapshot snapshot;
        topology.buildReport({UsbTopology::ReportTarget::Kind::ExternalHub, i}, report, snapshot);
    }
    return 0;
}
