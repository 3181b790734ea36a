// SPDX-License-Identifier: Apache-2.0
// Reads whole fixture files: the input is a fixture bundle, the fixture's JSON
// text and the files it may refer to (support/fixture_bundle.h). A fixture
// that reads must also write and read back to the same stack, and every
// device of it must be reachable through the seam, its default or extended
// report built, without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/fixture_bundle.h"
#include "usb/sim/simulated_stack.h"
#include "usb/usb_topology.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavrolen;
    const std::string input(reinterpret_cast<const char*>(data), size);
    const fuzz::FixtureBundle bundle(input);
    sim::FixtureLoad load = sim::parseFixture(bundle.text(), "fuzz.json", bundle.reader());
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
    const std::shared_ptr<PlatformBackend> backend =
        sim::makeSimulatedBackend(std::move(*load.stack));
    UsbTopology topology{backend};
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
