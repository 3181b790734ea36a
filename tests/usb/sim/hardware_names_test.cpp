// SPDX-License-Identifier: Apache-2.0
// The hardware database's names of a device's vendor and product, from a
// fixture: shown beside idVendor and idProduct in the extended report only,
// and kept by a capture.
#include <gtest/gtest.h>

#include "test_support.h"
#include "usb/seam/hub_driver_backend.h"
#include "usb/sim/recording_stack_model.h"
#include "usb/sim/simulated_stack.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

constexpr const char* kStack = R"json({
  "hostControllers": [
    {
      "path": "\\\\?\\hc0",
      "rootHub": {
        "name": "ROOT0",
        "ports": [
          { "device": {
              "connection": { "speed": 1, "address": 2, "configurationValue": 1 },
              "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 34 12 00 01 00 00 00 01",
              "configurations": ["09 02 12 00 01 01 00 80 32 09 04 00 00 00 FF 00 00 00"],
              "vendorName": "Example Gadgets Ltd.",
              "productName": "Test Board T2"
          } },
          { "device": {
              "connection": { "speed": 1, "address": 3, "configurationValue": 1 },
              "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 35 12 00 01 00 00 00 01",
              "configurations": ["09 02 12 00 01 01 00 80 32 09 04 00 00 00 FF 00 00 00"]
          } }
        ]
      }
    }
  ]
})json";

sim::SimulatedStack stack() {
    sim::FixtureLoad loaded = sim::parseFixture(kStack, "names.json");
    EXPECT_TRUE(loaded) << loaded.error;
    return loaded ? *loaded.stack : sim::SimulatedStack{};
}

std::string report(std::shared_ptr<UsbStackModel> model, std::size_t index, bool extended) {
    const std::shared_ptr<PlatformBackend> scope = std::make_shared<HubDriverBackend>(model);
    UsbTopology topology{scope};
    topology.enumerate();
    topology.setExtendedReport(extended);
    std::u16string text;
    EXPECT_EQ(topology.buildDeviceReport(index, text), 0u);
    return test::u8(text);
}

TEST(HardwareNames, BesideTheIdsInTheExtendedReportOnly) {
    const auto model = std::make_shared<sim::SimulatedUsbStack>(stack());
    const std::string named =
        "0x4B56\tidVendor   (Example Gadgets Ltd.)\r\n"
        "0x1234\tidProduct   (Test Board T2)\r\n";
    EXPECT_NE(report(model, 0, true).find(named), std::string::npos);
    EXPECT_NE(report(model, 0, false).find("0x4B56\tidVendor\r\n0x1234\tidProduct\r\n"),
              std::string::npos);
    // A device the database does not know keeps the IDs alone.
    EXPECT_NE(report(model, 1, true).find("0x4B56\tidVendor\r\n0x1235\tidProduct\r\n"),
              std::string::npos);
}

TEST(HardwareNames, KeptByACapture) {
    auto recorder = std::make_shared<sim::RecordingUsbStackModel>(
        std::make_shared<sim::SimulatedUsbStack>(stack()));
    const std::string original = report(recorder, 0, true);
    const std::string written = sim::writeFixture(recorder->recordedStack());
    EXPECT_NE(written.find(R"("vendorName": "Example Gadgets Ltd.")"), std::string::npos);
    EXPECT_NE(written.find(R"("productName": "Test Board T2")"), std::string::npos);
    sim::FixtureLoad replayed = sim::parseFixture(written, "capture.json");
    ASSERT_TRUE(replayed) << replayed.error;
    EXPECT_EQ(report(std::make_shared<sim::SimulatedUsbStack>(*replayed.stack), 0, true), original);
}

}  // namespace
}  // namespace kavrolen
