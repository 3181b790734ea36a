// SPDX-License-Identifier: Apache-2.0
// Reads arbitrary text as a fixture of the simulated USB stack. A fixture
// that reads must also write and read back to the same stack, and every
// device of it must be reachable through the seam without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "usb/sim/simulated_stack.h"
#include "usb/usb_topology.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavrolen;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Files named by the fixture are answered from the input itself, so file
    // references are read too, without touching the disk.
    const sim::FixtureFileReader files = [&text](const std::string&, std::string& content,
                                                 std::string&) {
        content = text;
        return true;
    };
    sim::FixtureLoad load = sim::parseFixture(text, "fuzz.json", files);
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
    topology.enumerate();
    for (std::size_t i = 0; i < topology.devices().size() && i < 8; ++i) {
        std::u16string report;
        topology.buildDeviceReport(i, report);
    }
    return 0;
}
