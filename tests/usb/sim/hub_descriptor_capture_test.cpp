// SPDX-License-Identifier: Apache-2.0
// A hub's own descriptor in the simulated stack: a fixture answers the class
// request for a hub whose node information holds none; a capture records the
// answer and its replay shows the same extended report.
#include <gtest/gtest.h>

#include "test_support.h"
#include "usb/sim/recording_stack_model.h"
#include "usb/sim/simulated_stack.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

using test::u8;

// HUB1 answers the class request (USB 2.0), HUB2's node information holds
// its descriptor, HUB3 (bcdUSB 0x0300) answers the SuperSpeed one and HUB5
// answers nothing.
constexpr const char* kHubs = R"json({
  "hostControllers": [{
    "path": "\\\\?\\hc0",
    "rootHub": {
      "name": "ROOT0",
      "ports": [
        { "hub": { "name": "HUB1", "numberOfPorts": 2,
            "connection": { "speed": 2, "address": 2 },
            "deviceDescriptor": "12 01 00 02 09 00 01 40 0D F0 01 00 00 01 00 00 00 00",
            "descriptorAnswers": [{ "wValue": "0x2900", "hex": "09 29 02 00 00 32 64 04 FF" }] } },
        { "hub": { "name": "HUB2", "numberOfPorts": 4,
            "hubDescriptor": "09 29 04 09 00 32 64 00 FF",
            "connection": { "speed": 2, "address": 3 },
            "deviceDescriptor": "12 01 00 02 09 00 01 40 0D F0 02 00 00 01 00 00 00 00" } },
        { "hub": { "name": "HUB3", "numberOfPorts": 4,
            "connection": { "speed": 3, "address": 4 },
            "deviceDescriptor": "12 01 00 03 09 00 03 09 0D F0 03 00 00 01 00 00 00 00",
            "descriptorAnswers": [{ "wValue": "0x2A00",
                                    "hex": "0C 2A 04 09 00 0A 00 04 20 00 00 00" }] } },
        { "hub": { "name": "HUB5", "numberOfPorts": 2,
            "connection": { "speed": 2, "address": 5 },
            "deviceDescriptor": "12 01 00 02 09 00 01 40 0D F0 04 00 00 01 00 00 00 00" } }
      ]
    }
  }]
})json";

// Builds a fresh topology over the model, enumerates it and collects the extended report of each
// external hub, in topology order. Two calls on equal models can then be compared with one ==.
std::vector<std::string> hubReports(std::shared_ptr<UsbStackModel> model) {
    const std::shared_ptr<PlatformBackend> scope = std::make_shared<HubDriverBackend>(model);
    UsbTopology topology{scope};
    // An ASSERT cannot stand here, since it returns without a value. A failed enumeration is
    // recorded, the loop goes on over whatever hubs there are, and the caller's size check stops
    // the test.
    EXPECT_EQ(topology.enumerate(), 0u);
    topology.setExtendedReport(true);
    std::vector<std::string> reports;
    for (std::size_t i = 0; i < topology.externalHubs().size(); ++i) {
        std::u16string text;
        DeviceSnapshot snapshot;
        EXPECT_EQ(
            topology.buildReport({UsbTopology::ReportTarget::Kind::ExternalHub, i}, text, snapshot),
            0u);
        reports.push_back(u8(text));
    }
    return reports;
}

TEST(SimulatedHubDescriptor, AnsweredCapturedAndReplayed) {
    sim::FixtureLoad loaded = sim::parseFixture(kHubs, "hubs.json");
    ASSERT_TRUE(loaded) << loaded.error;
    const std::vector<std::string> shown =
        hubReports(std::make_shared<sim::SimulatedUsbStack>(*loaded.stack));
    // Must stay fatal: the loop below runs to shown.size() and indexes a table of four entries.
    ASSERT_EQ(shown.size(), 4u);
    // Fragments in the port order of the fixture. HUB1's third answer byte 02 is its port count;
    // HUB2's bytes 09 00 read as little-endian 0x0009; HUB5 has no answer, and its error 0x1F is
    // 31.
    const char* expected[] = {
        "0x02\tbNbrPorts\r\n",
        "0x04\tbNbrPorts\r\n0x0009\twHubCharacteristics\r\n",
        "SuperSpeed Hub Descriptor:\r\n",
        "Hub descriptor is not available. Error code: 0x0000001F\r\n",
    };
    for (std::size_t i = 0; i < shown.size(); ++i) {
        EXPECT_NE(shown[i].find(expected[i]), std::string::npos) << i << "\n" << shown[i];
    }
    // Byte 7 of HUB3's answer is 04, in steps of 0.1 us, hence 0.4 us.
    EXPECT_NE(shown[2].find("0x04\tbHubHdrDecLat   (0.4 us)\r\n"), std::string::npos) << shown[2];

    auto recorder = std::make_shared<sim::RecordingUsbStackModel>(
        std::make_shared<sim::SimulatedUsbStack>(*loaded.stack));
    // This run does two jobs: it shows that recording leaves the reports unchanged, and it issues
    // the requests the recorder keeps. recordedStack() therefore has to be read after it.
    EXPECT_EQ(hubReports(recorder), shown);
    const std::string written = sim::writeFixture(recorder->recordedStack());
    sim::FixtureLoad captured = sim::parseFixture(written, "capture.json");
    ASSERT_TRUE(captured) << captured.error;
    // The comparison covers HUB5 as well, so its failure has to survive the capture with the same
    // error code.
    EXPECT_EQ(hubReports(std::make_shared<sim::SimulatedUsbStack>(*captured.stack)), shown);
}

}  // namespace
}  // namespace kavrolen
