// SPDX-License-Identifier: Apache-2.0
// A capture (the recording model over another stack, turned into a simulated
// stack) answers the program as the recorded stack did: the device list and
// every report come out byte for byte the same.
#include <gtest/gtest.h>

#include "test_support.h"
#include "usb/platform_stack_model.h"
#include "usb/sim/recording_stack_model.h"
#include "usb/sim/simulated_stack.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

using test::u8;

// Faults of every kind: short and failing configuration reads, hanging
// requests, odd string descriptors, a qualifier of the wrong length, hubs
// that cannot be named, opened or asked, failing driver keys, a failed
// enumeration, and controllers that cannot be opened or have no root hub.
constexpr const char* kFaults = R"json({
  "requestTimeoutMs": 10,
  "hostControllers": [
    {
      "path": "\\\\?\\hc0",
      "driverKey": "{HC}\\0000",
      "description": "Faulty Controller",
      "rootHub": {
        "name": "ROOT0",
        "numberOfPorts": 8,
        "hubDescriptor": "09 29 08 00 00 32 64 00 FF",
        "ports": [
          { "device": {
              "connection": { "speed": 2, "address": 5, "configurationValue": 1,
                              "pipes": ["07 05 81 02 00 02 00"] },
              "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 01 02 03 02",
              "configurations": [
                "09 02 20 00 01 01 04 80 32 09 04 00 00 01 FF 00 00 05",
                { "error": "timeout" }
              ],
              "qualifier": "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 01 02 03 02",
              "strings": [
                { "index": 1, "text": "Maker \u2713" },
                { "index": 2, "text": "Ger\u00e4t \ud834\udd1e" },
                { "index": 2, "language": "0x0407", "text": "Ger\u00e4t" },
                { "index": 3, "hex": "07 03 41 00 42 00 43" },
                { "index": 4, "hex": "00 03" },
                { "index": 5, "hex": "01" },
                { "index": 238, "error": "timeout" }
              ],
              "driverKey": "{DEV}\\0001",
              "description": "Device A"
          } },
          { "hub": {
              "name": "HUB1",
              "connection": { "speed": 1, "address": 2, "configurationValue": 1 },
              "deviceDescriptor": "12 01 10 01 09 00 00 08 56 4B 10 00 00 01 00 00 00 01",
              "driverKeyError": "timeout",
              "busPowered": true,
              "ports": [
                { "device": {
                    "connection": { "speed": 1, "address": 3, "configurationValue": 1,
                                    "openPipes": 3 },
                    "deviceDescriptor": "12 01 00 02 02 00 00 40 56 4B 02 00 00 01 00 02 00 01",
                    "descriptorAnswers": [
                      { "wValue": "0x0200", "wLength": 9, "hex": "09 02 20 00 01 02 05 C0 00" },
                      { "wValue": "0x0200", "error": 31 }
                    ],
                    "strings": [{ "index": 2, "error": "timeout" }],
                    "driverKeyError": 5
                } },
                null,
                { "connectionInformationError": "timeout" },
                { "device": { "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 09 00 00 01 00 00 00 00" } }
              ]
          } },
          { "device": { "connection": { "status": 2, "address": 9 }, "driverKey": "{DEV}\\0009" } },
          { "hub": { "name": "HUB2", "openError": 5 } },
          { "hub": { "nameError": 31 } },
          null,
          { "device": {
              "connection": { "speed": 2, "address": 7 },
              "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 03 00 00 01 00 01 00 00",
              "qualifier": { "error": "timeout" },
              "strings": [
                { "index": 0, "hex": "03 03 09" },
                { "index": 1, "language": "0x0009", "text": "Odd Language" }
              ],
              "driverKey": "{dev}\\0001"
          } }
        ]
      }
    },
    { "path": "\\\\?\\hc1", "openError": 5 },
    {
      "path": "\\\\?\\hc2",
      "driverKeyError": "timeout",
      "rootHub": { "name": "ROOT2", "nodeInformationError": 31 }
    },
    { "path": "\\\\?\\hc3" }
  ]
})json";

// What the program shows of a stack: the device list, the reports as
// 'report all' builds them, and each report built on its own.
struct Shown {
    std::vector<std::u16string> labels;
    std::vector<std::u16string> reports;
    std::vector<std::u16string> alone;
};

std::u16string reportOf(UsbTopology& topology, std::size_t index) {
    std::u16string report;
    const WnResult result = topology.buildDeviceReport(index, report);
    return result == 0 ? report : u"report failed: " + test::u16(std::to_string(result));
}

Shown show(std::shared_ptr<UsbStackModel> model) {
    const std::shared_ptr<PlatformBackend> scope = std::make_shared<HubDriverBackend>(model);
    Shown shown;
    UsbTopology topology{scope};
    topology.enumerate();
    topology.listDeviceLabels(shown.labels);
    for (std::size_t i = 0; i < topology.devices().size(); ++i) {
        shown.reports.push_back(reportOf(topology, i));
    }
    for (std::size_t i = 0; i < topology.devices().size(); ++i) {
        UsbTopology alone{scope};
        alone.enumerate();
        shown.alone.push_back(reportOf(alone, i));
    }
    return shown;
}

// What the wire form of the requests cannot tell apart: a hub descriptor
// that the hub driver makes up from the port count and none, and zero bytes
// at the end of a descriptor answer that the device sent or did not send.
void dropWhatTheWireHides(sim::Hub& hub) {
    hub.hubDescriptor.clear();
    for (sim::Port& port : hub.ports) {
        if (port.device) {
            for (sim::DescriptorAnswer& answer : port.device->descriptorAnswers) {
                std::vector<std::uint8_t>& bytes = answer.reply.bytes;
                while (!bytes.empty() && bytes.back() == 0) {
                    bytes.pop_back();
                }
            }
        }
        if (port.hub) {
            dropWhatTheWireHides(*port.hub);
        }
    }
}

sim::SimulatedStack withoutWhatTheWireHides(sim::SimulatedStack stack) {
    for (sim::HostController& controller : stack.hostControllers) {
        if (controller.rootHub) {
            dropWhatTheWireHides(*controller.rootHub);
        }
    }
    return stack;
}

void expectSame(const std::vector<std::u16string>& actual,
                const std::vector<std::u16string>& expected, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(u8(actual[i]), u8(expected[i])) << what << " " << i;
    }
}

sim::SimulatedStack load(const std::string& json, const char* name) {
    sim::FixtureLoad loaded = sim::parseFixture(json, name);
    EXPECT_TRUE(loaded) << loaded.error;
    return loaded ? *loaded.stack : sim::SimulatedStack{};
}

TEST(Capture, ReproducesTheListAndEveryReport) {
    struct Case {
        const char* name;
        sim::SimulatedStack stack;
    };
    sim::FixtureLoad demo = sim::demoStack();
    ASSERT_TRUE(demo) << demo.error;
    const Case cases[] = {{"demo", *demo.stack}, {"faults", load(kFaults, "faults.json")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Shown original = show(std::make_shared<sim::SimulatedUsbStack>(c.stack));
        ASSERT_FALSE(original.labels.empty());

        // The stack recorded as a model, and as a backend that only answers
        // the hub-driver requests (as the live stack of Windows does), which
        // the capture asks request by request.
        std::optional<sim::SimulatedStack> asModel;
        for (const bool throughRequests : {false, true}) {
            SCOPED_TRACE(throughRequests ? "through the requests" : "as a model");
            std::shared_ptr<UsbStackModel> recorded =
                std::make_shared<sim::SimulatedUsbStack>(c.stack);
            if (throughRequests) {
                recorded = std::make_shared<PlatformStackModel>(
                    std::make_shared<HubDriverBackend>(recorded));
            }
            auto recorder = std::make_shared<sim::RecordingUsbStackModel>(recorded);
            const Shown whileRecording = show(recorder);
            expectSame(whileRecording.reports, original.reports, "while recording");

            // The capture goes through the fixture text, as a file would.
            const std::string written = sim::writeFixture(recorder->recordedStack());
            const sim::SimulatedStack captured = load(written, "capture.json");
            EXPECT_EQ(captured, recorder->recordedStack());

            const Shown replayed = show(std::make_shared<sim::SimulatedUsbStack>(captured));
            expectSame(replayed.labels, original.labels, "label");
            expectSame(replayed.reports, original.reports, "report");
            expectSame(replayed.alone, original.alone, "report on its own");

            // A capture of the capture is the same capture.
            auto again = std::make_shared<sim::RecordingUsbStackModel>(
                std::make_shared<sim::SimulatedUsbStack>(captured));
            show(again);
            EXPECT_EQ(sim::writeFixture(again->recordedStack()), written);
            // Both ways record the same stack, as far as the requests show it.
            if (!throughRequests) {
                asModel = withoutWhatTheWireHides(captured);
            } else if (asModel) {
                EXPECT_EQ(withoutWhatTheWireHides(captured), *asModel);
            }
        }
    }
}

TEST(Capture, KeepsFaultsAsFaults) {
    const sim::SimulatedStack faults = load(kFaults, "faults.json");
    auto recorder = std::make_shared<sim::RecordingUsbStackModel>(
        std::make_shared<sim::SimulatedUsbStack>(faults));
    const Shown shown = show(recorder);
    const sim::SimulatedStack captured = recorder->recordedStack();

    // The faults reach the reports: a hanging product string makes the label
    // fall back to the IDs, a hanging qualifier shows its time-out.
    EXPECT_NE(std::find(shown.labels.begin(), shown.labels.end(), u"USB\\Vendor_4B56_Product_0002"),
              shown.labels.end());
    EXPECT_NE(u8(shown.reports.back()).find("not available. Error code: 0x000005B4"),
              std::string::npos);

    ASSERT_EQ(captured.hostControllers.size(), 4u);
    EXPECT_EQ(captured.requestTimeout, std::chrono::milliseconds(10));
    EXPECT_EQ(captured.hostControllers[1].openError, wn_error::kAccessDenied);
    EXPECT_EQ(captured.hostControllers[2].rootHub->nodeInformationError, wn_error::kGenFailure);
    const sim::Hub& root = *captured.hostControllers[0].rootHub;
    const sim::Hub& hub = *root.ports[1].hub;
    EXPECT_EQ(root.ports[1].device->driverKeyError, kRequestNeverCompletes);
    EXPECT_EQ(hub.ports[2].connectionInformationError, kRequestNeverCompletes);
    EXPECT_EQ(root.ports[3].hub->openError, wn_error::kAccessDenied);
    EXPECT_EQ(root.ports[4].hub->nameError, wn_error::kGenFailure);
    EXPECT_FALSE(root.ports[5].device);  // the empty port stays empty
    // The device whose second configuration and string 238 time out: the
    // request that timed out first is recorded as asked; after it the device
    // is not asked again in the enumeration (its requests fail at once with
    // 1460, as they do again when the capture is replayed).
    const auto& answers = root.ports[0].device->descriptorAnswers;
    const auto answer = [&](std::uint16_t wValue, std::uint16_t wIndex, std::uint16_t wLength) {
        const auto found = std::find_if(answers.begin(), answers.end(), [&](const auto& a) {
            return a.wValue == wValue && a.wIndex == wIndex && a.wLength == wLength;
        });
        return found == answers.end() ? std::optional<sim::Reply>() : found->reply;
    };
    EXPECT_EQ(answer(0x0201, 0, 9), (sim::Reply{kRequestNeverCompletes, {}}));
    EXPECT_EQ(answer(0x0304, 0x0409, 255), std::nullopt);
    EXPECT_EQ(answer(0x03EE, 0x0409, 255), std::nullopt);
    // The short configuration set: the bytes the device delivered.
    ASSERT_TRUE(answer(0x0200, 0, 32));
    EXPECT_EQ(answer(0x0200, 0, 32)->bytes.size(), 18u);
    EXPECT_NE(sim::writeFixture(captured).find(R"("error": "timeout")"), std::string::npos);
}

}  // namespace
}  // namespace kavrolen
