// SPDX-License-Identifier: Apache-2.0
// The largest inputs the program meets: a configuration of 64 KiB, a device
// with 255 strings in 100 languages, and 127 devices behind hubs. Each report
// is built through the whole stack (simulated backend, seam, topology, report)
// and must finish in bounded time and memory; the figures are printed.
#include <gtest/gtest.h>

#if defined(_WIN32)
// psapi.h builds on windows.h.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on
#else
#include <sys/resource.h>
#endif

#include <chrono>
#include <cstdio>

#include "usb/sim/simulated_stack.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

long peakRssKiB() {
#if defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    (void)GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

std::array<std::uint8_t, 18> deviceDescriptor(std::uint8_t iProduct) {
    return {18, 1, 0x00, 0x02, 0, 0, 0, 64, 0x56, 0x4B, 0x00, 0x10, 0x00, 0x01, 0, iProduct, 0, 1};
}

// A configuration set of `total` bytes: interfaces with one endpoint each,
// their iInterface running through 1..255, padded with a vendor descriptor.
std::vector<std::uint8_t> configuration(std::size_t total) {
    std::vector<std::uint8_t> set = {9,
                                     2,
                                     static_cast<std::uint8_t>(total & 0xFF),
                                     static_cast<std::uint8_t>(total >> 8),
                                     1,
                                     1,
                                     0,
                                     0x80,
                                     50};
    std::uint8_t number = 0;
    std::uint8_t stringIndex = 1;
    while (set.size() + 16 + 255 < total) {
        const std::uint8_t interface[] = {9, 4, number++, 0, 1, 0xFF, 0, 0, stringIndex};
        const std::uint8_t endpoint[] = {7, 5, 0x81, 2, 0x00, 0x02, 0};
        set.insert(set.end(), std::begin(interface), std::end(interface));
        set.insert(set.end(), std::begin(endpoint), std::end(endpoint));
        stringIndex = stringIndex == 255 ? 1 : stringIndex + 1;
    }
    while (set.size() < total) {
        const std::size_t left = total - set.size();
        const std::size_t length = left > 255 ? 200 : left;
        set.push_back(static_cast<std::uint8_t>(length));
        set.push_back(0x41);
        set.resize(set.size() + length - 2, 0xA5);
    }
    return set;
}

sim::Port devicePort(sim::Device device) {
    sim::Port port;
    port.device = std::move(device);
    return port;
}

sim::SimulatedStack oneDevice(sim::Device device) {
    sim::Hub root;
    root.name = u"root";
    root.ports.push_back(devicePort(std::move(device)));
    sim::HostController controller;
    controller.path = u"hc0";
    controller.rootHub = std::move(root);
    sim::SimulatedStack stack;
    stack.hostControllers.push_back(std::move(controller));
    return stack;
}

struct Measured {
    double seconds;
    std::size_t devices;
    std::size_t reportUnits;
};

Measured reportEverything(sim::SimulatedStack stack) {
    const auto start = std::chrono::steady_clock::now();
    const std::shared_ptr<PlatformBackend> backend = sim::makeSimulatedBackend(std::move(stack));
    UsbTopology topology{backend};
    topology.enumerate();
    std::size_t units = 0;
    for (std::size_t i = 0; i < topology.devices().size(); ++i) {
        std::u16string report;
        EXPECT_EQ(topology.buildDeviceReport(i, report), 0u);
        EXPECT_EQ(report.find(u"ERROR"), std::u16string::npos);
        units += report.size();
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), topology.devices().size(), units};
}

// Generous bounds: the sanitizer build is several times slower than a release build.
constexpr double kSecondsBound = 60.0;
constexpr long kMemoryBoundKiB = 1024 * 1024;

void check(const char* what, const Measured& m, long rssBefore) {
    const long peak = peakRssKiB();
    const long grown = peak - rssBefore;
    std::printf(
        "%s: %zu device(s), %zu report units, %.3f s, peak memory of the process %ld KiB "
        "(+%ld KiB)\n",
        what, m.devices, m.reportUnits, m.seconds, peak, grown);
    EXPECT_LT(m.seconds, kSecondsBound) << what;
    EXPECT_LT(grown, kMemoryBoundKiB) << what;
}

TEST(LargeInputs, AConfigurationOf64KiB) {
    sim::Device device;
    device.deviceDescriptor = deviceDescriptor(0);
    device.configurations.push_back({0, configuration(0xFFFF)});
    const long before = peakRssKiB();
    const Measured m = reportEverything(oneDevice(std::move(device)));
    EXPECT_EQ(m.devices, 1u);
    EXPECT_GT(m.reportUnits, 1000000u);
    check("64 KiB configuration", m, before);
}

TEST(LargeInputs, TwoHundredFiftyFiveStringsInAHundredLanguages) {
    sim::Device device;
    device.deviceDescriptor = deviceDescriptor(1);
    // 255 interfaces, one for each string index.
    device.configurations.push_back({0, configuration(9 + 255 * 16 + 16 + 255)});
    for (std::uint16_t language = 0; language < 100; ++language) {
        for (unsigned index = 1; index <= 255; ++index) {
            sim::StringEntry entry;
            entry.index = static_cast<std::uint8_t>(index);
            entry.languageId =
                language == 0 ? 0x0409 : static_cast<std::uint16_t>(0x0400 + language);
            entry.text = std::u16string(60, static_cast<char16_t>(u'A' + index % 26));
            device.strings.push_back(std::move(entry));
        }
    }
    const long before = peakRssKiB();
    const Measured m = reportEverything(oneDevice(std::move(device)));
    check("255 strings in 100 languages", m, before);
}

TEST(LargeInputs, HundredTwentySevenDevicesBehindHubs) {
    // A root hub with 7 hubs of 7 ports, each with a hub of 3 devices on its
    // first ports; the rest devices: 127 devices in all.
    sim::Hub root;
    root.name = u"root";
    std::size_t made = 0;
    std::uint16_t address = 1;
    auto nextDevice = [&] {
        sim::Device device;
        device.deviceDescriptor = deviceDescriptor(0);
        device.connection.deviceAddress = address++;
        device.configurations.push_back({0, configuration(200)});
        ++made;
        return device;
    };
    for (int h = 0; h < 7 && made < 127; ++h) {
        sim::Hub hub;
        hub.name = u"hub" + std::u16string(1, static_cast<char16_t>(u'A' + h));
        for (int p = 0; p < 7 && made < 127; ++p) {
            if (p == 0) {
                sim::Hub inner;
                inner.name = hub.name + u"-inner";
                for (int q = 0; q < 15 && made < 127; ++q) {
                    inner.ports.push_back(devicePort(nextDevice()));
                }
                sim::Port port;
                port.device = sim::Device();
                port.hub = std::move(inner);
                hub.ports.push_back(std::move(port));
            } else {
                hub.ports.push_back(devicePort(nextDevice()));
            }
        }
        sim::Port port;
        port.device = sim::Device();
        port.hub = std::move(hub);
        root.ports.push_back(std::move(port));
    }
    sim::HostController controller;
    controller.path = u"hc0";
    controller.rootHub = std::move(root);
    sim::SimulatedStack stack;
    stack.hostControllers.push_back(std::move(controller));
    const long before = peakRssKiB();
    const Measured m = reportEverything(std::move(stack));
    EXPECT_EQ(m.devices, 127u);
    check("127 devices behind hubs", m, before);
}

}  // namespace
}  // namespace kavrolen
