// SPDX-License-Identifier: Apache-2.0
// The simulated stack answers every hub-driver request in its wire form, as
// the topology layer issues them through WnDevice.
#include <gtest/gtest.h>

#include <chrono>

#include "test_support.h"
#include "usb/seam/usb_ioctl.h"
#include "usb/sim/simulated_stack.h"
#include "usb_wire.h"

namespace kavrolen {
namespace {

using namespace usb_ioctl;
using test::hexBytes;
using test::requestConnection;
using test::requestDescriptor;
using test::requestDescriptorSet;
using test::requestName;
using test::requestPortCount;

// Root hub R (4 ports): 1 a device with strings and two configurations, 2 a
// hub H with a high-speed device and a failing port, 3 empty, 4 a device whose
// requests hang. A second controller cannot be opened, a third has a root
// hub whose node information fails.
constexpr const char* kFixture = R"json({
  "requestTimeoutMs": 20,
  "hostControllers": [
    {
      "path": "\\\\?\\hc0",
      "driverKey": "{HC-KEY}\\0000",
      "description": "Controller Zero",
      "rootHub": {
        "name": "ROOT0",
        "ports": [
          { "device": {
              "connection": { "status": 1, "speed": 1, "address": 7, "configurationValue": 1,
                              "pipes": ["07 05 81 03 08 00 0A", "07 05 02 02 40 00 00"] },
              "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 01 02 00 02",
              "configurations": [
                "09 02 19 00 01 01 00 80 32 09 04 00 00 01 FF 00 00 00 07 05 81 03 08 00 0A",
                "09 02 40 00 01 02 00 80 32 09 04 00 00 00 FF 00 00 00"
              ],
              "strings": [
                { "index": 1, "text": "Maker" },
                { "index": 2, "text": "Gerät", "language": "0x0407" },
                { "index": 2, "text": "Device" },
                { "index": 5, "hex": "07 03 41 00 42 00 43" },
                { "index": 6, "hex": "00 03" },
                { "index": 7, "hex": "01" },
                { "index": 8, "error": 5 }
              ],
              "driverKey": "{dev-key}\\0001",
              "description": "First Device"
          } },
          { "hub": {
              "name": "HUB1",
              "numberOfPorts": 3,
              "hubDescriptor": "09 29 02 09 00 32 64 00 FF",
              "busPowered": true,
              "connection": { "speed": 2, "address": 3 },
              "deviceDescriptor": "12 01 00 02 09 00 01 40 56 4B 10 00 00 01 00 00 00 01",
              "driverKey": "{HUB-KEY}\\0010",
              "description": "Inner Hub",
              "ports": [
                { "device": {
                    "connection": { "speed": 2, "openPipes": 4 },
                    "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 02 00 00 01 00 00 00 01",
                    "qualifier": "12 01 00 02 00 00 00 40 56 4B 02 00 00 01 00 00 00 01",
                    "configurations": ["09 02 12 00 01 01 00 80 32 09 04 00 00 00 FF 00 00 00"],
                    "descriptorAnswers": [
                      { "wValue": "0x0200", "wLength": 9, "hex": "09 02 30 00 01 01 00 80 32" },
                      { "wValue": "0x0200", "error": 31 },
                      { "wValue": "0x0F00", "hex": "05 0F 05 00 00" }
                    ],
                    "driverKeyError": 1167
                } },
                { "connectionInformationError": 1167 }
              ]
          } },
          null,
          { "device": {
              "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 03 00 00 01 00 00 00 01",
              "configurations": [{ "error": "timeout" }],
              "descriptorAnswers": [{ "wValue": "0x0100", "error": "timeout" }]
          } }
        ]
      }
    },
    { "path": "\\\\?\\hc1", "openError": 5 },
    {
      "path": "\\\\?\\hc2",
      "driverKeyError": "timeout",
      "rootHub": { "name": "ROOT2", "nodeInformationError": 31, "nameError": 2 }
    },
    { "path": "\\\\?\\hc3", "rootHub": { "nameError": "timeout" } }
  ]
})json";

struct SimulatedRequests : ::testing::Test {
    void SetUp() override {
        const sim::FixtureLoad load = sim::parseFixture(kFixture, "requests.json");
        ASSERT_TRUE(load) << load.error;
        backend = sim::makeSimulatedBackend(*load.stack);
    }

    // Opens the root hub of controller 0 or the inner hub.
    void openRoot(WnDevice& hub) { ASSERT_EQ(hub.open(u"\\\\.\\ROOT0"), 0u); }
    void openInner(WnDevice& hub) { ASSERT_EQ(hub.open(u"\\\\.\\HUB1"), 0u); }

    std::shared_ptr<PlatformBackend> backend;
};

TEST_F(SimulatedRequests, ControllerListAndOpening) {
    std::vector<std::u16string> paths;
    ASSERT_EQ(backend->hostControllerPaths(paths), 0u);
    EXPECT_EQ(paths, (std::vector<std::u16string>{u"\\\\?\\hc0", u"\\\\?\\hc1", u"\\\\?\\hc2",
                                                  u"\\\\?\\hc3"}));
    WnDevice device{backend.get()};
    EXPECT_EQ(device.open(u"\\\\?\\hc1"), wn_error::kAccessDenied);  // its openError
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.open(u"\\\\?\\nowhere"), wn_error::kFileNotFound);
    EXPECT_EQ(device.open(u"\\\\.\\ROOT"), wn_error::kFileNotFound);
    EXPECT_EQ(device.open(u"\\\\?\\hc0"), 0u);
}

TEST_F(SimulatedRequests, NamesInTwoPasses) {
    WnDevice controller{backend.get()};
    ASSERT_EQ(controller.open(u"\\\\?\\hc0"), 0u);
    std::vector<std::uint8_t> first(controller_name::kFirstPassSize);
    ASSERT_EQ(controller.request(kGetRootHubName, first), 0u);
    EXPECT_EQ(get32(first, controller_name::kActualLength), 4u + 6u * 2u);  // "ROOT0" and zero

    std::u16string name;
    ASSERT_EQ(requestName(controller, kGetRootHubName, 0, name), 0u);
    EXPECT_EQ(name, u"ROOT0");
    ASSERT_EQ(requestName(controller, kGetHcdDriverKeyName, 0, name), 0u);
    EXPECT_EQ(name, u"{HC-KEY}\\0000");

    WnDevice root{backend.get()};
    openRoot(root);
    ASSERT_EQ(requestName(root, kGetNodeConnectionName, 2, name), 0u);
    EXPECT_EQ(name, u"HUB1");
    ASSERT_EQ(requestName(root, kGetNodeConnectionDriverKeyName, 2, name), 0u);
    EXPECT_EQ(name, u"{HUB-KEY}\\0010");
    ASSERT_EQ(requestName(root, kGetNodeConnectionDriverKeyName, 1, name), 0u);
    EXPECT_EQ(name, u"{dev-key}\\0001");
    // A device that is not a hub has an empty node name.
    name = u"stale";
    ASSERT_EQ(requestName(root, kGetNodeConnectionName, 1, name), 0u);
    EXPECT_EQ(name, u"");

    struct Failing {
        const char* what;
        std::u16string_view node;
        std::uint32_t code;
        std::uint32_t port;
        WnResult expected;
    };
    const Failing failing[] = {
        {"empty port", u"\\\\.\\ROOT0", kGetNodeConnectionName, 3, wn_error::kDeviceNotConnected},
        {"empty port key", u"\\\\.\\ROOT0", kGetNodeConnectionDriverKeyName, 3,
         wn_error::kDeviceNotConnected},
        {"port beyond the hub", u"\\\\.\\ROOT0", kGetNodeConnectionName, 5,
         wn_error::kInvalidParameter},
        {"driverKeyError", u"\\\\.\\HUB1", kGetNodeConnectionDriverKeyName, 1,
         wn_error::kDeviceNotConnected},
        {"root hub nameError", u"\\\\?\\hc2", kGetRootHubName, 0, wn_error::kFileNotFound},
        {"controller driverKeyError timeout", u"\\\\?\\hc2", kGetHcdDriverKeyName, 0,
         wn_error::kTimeout},
    };
    for (const Failing& f : failing) {
        WnDevice device{backend.get()};
        ASSERT_EQ(device.open(f.node), 0u) << f.what;
        EXPECT_EQ(requestName(device, f.code, f.port, name), f.expected) << f.what;
    }
}

TEST_F(SimulatedRequests, NodeInformation) {
    WnDevice root{backend.get()};
    openRoot(root);
    std::uint8_t ports = 0;
    ASSERT_EQ(requestPortCount(root, ports), 0u);
    EXPECT_EQ(ports, 4);  // the length of the list

    WnDevice inner{backend.get()};
    openInner(inner);
    std::vector<std::uint8_t> node(node_information::kSize);
    ASSERT_EQ(inner.request(kGetNodeInformation, node), 0u);
    // numberOfPorts wins over the port count inside the hub descriptor.
    EXPECT_EQ(node[node_information::kNumberOfPorts], 3);
    EXPECT_EQ(get16(node, node_information::kHubCharacteristics), 0x0009);
    EXPECT_EQ(node[node_information::kHubIsBusPowered], 1);
    // Port 3 is not listed: it is empty. Port 4 is beyond the hub.
    std::vector<std::uint8_t> info;
    ASSERT_EQ(requestConnection(inner, 3, info), 0u);
    EXPECT_EQ(get32(info, connection_information::kConnectionStatus), 0u);
    EXPECT_EQ(requestConnection(inner, 4, info), wn_error::kInvalidParameter);
    EXPECT_EQ(requestConnection(inner, 0, info), wn_error::kInvalidParameter);

    WnDevice failing{backend.get()};
    ASSERT_EQ(failing.open(u"\\\\.\\ROOT2"), 0u);
    EXPECT_EQ(requestPortCount(failing, ports), wn_error::kGenFailure);
}

TEST_F(SimulatedRequests, ConnectionInformation) {
    namespace ci = connection_information;
    WnDevice root{backend.get()};
    openRoot(root);
    std::vector<std::uint8_t> info;
    ASSERT_EQ(requestConnection(root, 1, info), 0u);
    EXPECT_EQ(get32(info, ci::kConnectionStatus), 1u);
    EXPECT_EQ(info[ci::kSpeed], 1);
    EXPECT_EQ(get16(info, ci::kDeviceAddress), 7);
    EXPECT_EQ(info[ci::kCurrentConfigurationValue], 1);
    EXPECT_EQ(info[ci::kDeviceIsHub], 0);
    EXPECT_EQ(get32(info, ci::kNumberOfOpenPipes), 2u);  // counted from the pipes
    EXPECT_EQ(std::vector<std::uint8_t>(info.begin() + ci::kDeviceDescriptor,
                                        info.begin() + ci::kDeviceDescriptor + 18),
              hexBytes("12 01 00 02 00 00 00 40 56 4B 01 00 00 01 01 02 00 02"));
    EXPECT_EQ(std::vector<std::uint8_t>(info.begin() + ci::kPipeList + ci::kPipeInfoSize,
                                        info.begin() + ci::kPipeList + ci::kPipeInfoSize + 7),
              hexBytes("07 05 02 02 40 00 00"));

    ASSERT_EQ(requestConnection(root, 2, info), 0u);
    EXPECT_EQ(info[ci::kDeviceIsHub], 1);
    EXPECT_EQ(info[ci::kSpeed], 2);
    EXPECT_EQ(get32(info, ci::kConnectionStatus), 1u);  // the default status

    // An empty port reports no device and an all-zero descriptor.
    std::fill(info.begin(), info.end(), 0xEE);
    put32(info, ci::kConnectionIndex, 3);
    ASSERT_EQ(root.request(kGetNodeConnectionInformationEx, info), 0u);
    EXPECT_EQ(get32(info, ci::kConnectionStatus), 0u);
    EXPECT_EQ(info[ci::kDeviceDescriptor], 0);
    EXPECT_EQ(get32(info, ci::kNumberOfOpenPipes), 0u);

    WnDevice inner{backend.get()};
    openInner(inner);
    ASSERT_EQ(requestConnection(inner, 1, info), 0u);
    EXPECT_EQ(get32(info, ci::kNumberOfOpenPipes), 4u);  // openPipes given without pipes
    EXPECT_EQ(requestConnection(inner, 2, info), wn_error::kDeviceNotConnected);
}

TEST_F(SimulatedRequests, ConfigurationSetsInTwoPasses) {
    WnDevice root{backend.get()};
    openRoot(root);
    std::vector<std::uint8_t> data;
    // First pass: the 9-byte header only, whatever the set holds.
    ASSERT_EQ(requestDescriptor(root, 1, 0x0200, 0, 9, data, 40), 0u);
    std::vector<std::uint8_t> header = hexBytes("09 02 19 00 01 01 00 80 32");
    header.resize(40, 0);
    EXPECT_EQ(data, header);
    ASSERT_EQ(requestDescriptorSet(root, 1, 0x02, 0, data), 0u);
    EXPECT_EQ(data, hexBytes("09 02 19 00 01 01 00 80 32 09 04 00 00 01 FF 00 00 00 "
                             "07 05 81 03 08 00 0A"));
    // The second set claims 64 bytes and delivers 18: the rest stays zero.
    ASSERT_EQ(requestDescriptorSet(root, 1, 0x02, 1, data), 0u);
    ASSERT_EQ(data.size(), 0x40u);
    EXPECT_EQ(data[9], 9);
    EXPECT_EQ(std::count(data.begin() + 18, data.end(), 0), 0x40 - 18);
    // No third configuration: the request stalls.
    EXPECT_EQ(requestDescriptor(root, 1, 0x0202, 0, 9, data), sim::kStalled);
    EXPECT_EQ(requestDescriptor(root, 3, 0x0200, 0, 9, data), wn_error::kDeviceNotConnected);

    // A captured answer for the 9-byte pass beats the named set; the full
    // read then fails through the answer without a length.
    WnDevice inner{backend.get()};
    openInner(inner);
    ASSERT_EQ(requestDescriptor(inner, 1, 0x0200, 0, 9, data), 0u);
    EXPECT_EQ(data[2], 0x30);
    EXPECT_EQ(requestDescriptor(inner, 1, 0x0200, 0, 0x30, data), sim::kStalled);
    // An answer for a request no named field covers.
    ASSERT_EQ(requestDescriptor(inner, 1, 0x0F00, 0, 5, data), 0u);
    EXPECT_EQ(data, hexBytes("05 0F 05 00 00"));
}

TEST_F(SimulatedRequests, QualifierReplies) {
    WnDevice inner{backend.get()};
    openInner(inner);
    std::vector<std::uint8_t> data;
    // A device descriptor given in the qualifier's place: at most wLength
    // bytes come back, with its bLength of 18.
    ASSERT_EQ(requestDescriptor(inner, 1, 0x0600, 0, 10, data, 20), 0u);
    EXPECT_EQ(data, hexBytes("12 01 00 02 00 00 00 40 56 4B 00 00 00 00 00 00 00 00 00 00"));
    // A device without a qualifier stalls, like a full-speed device does.
    WnDevice root{backend.get()};
    openRoot(root);
    EXPECT_EQ(requestDescriptor(root, 1, 0x0600, 0, 10, data), sim::kStalled);
    EXPECT_EQ(requestDescriptor(root, 1, 0x0700, 0, 9, data), sim::kStalled);
}

TEST_F(SimulatedRequests, StringDescriptors) {
    WnDevice root{backend.get()};
    openRoot(root);
    struct Case {
        const char* what;
        std::uint8_t index;
        std::uint16_t language;
        std::uint16_t wLength;
        WnResult result;
        const char* reply;
    };
    const Case cases[] = {
        // The language list, in the order the languages first appear.
        {"language list", 0, 0, 255, 0, "06 03 09 04 07 04"},
        {"language list asked in a language", 0, 0x0409, 255, 0, "06 03 09 04 07 04"},
        {"text", 1, 0x0409, 255, 0, "0C 03 4D 00 61 00 6B 00 65 00 72 00"},
        {"second language", 2, 0x0407, 255, 0, "0C 03 47 00 65 00 72 00 E4 00 74 00"},
        {"first language", 2, 0x0409, 255, 0, "0E 03 44 00 65 00 76 00 69 00 63 00 65 00"},
        {"cut to wLength", 2, 0x0409, 4, 0, "0E 03 44 00"},
        {"odd bLength", 5, 0x0409, 255, 0, "07 03 41 00 42 00 43"},
        {"bLength 0", 6, 0x0409, 255, 0, "00 03"},
        {"bLength 1", 7, 0x0409, 255, 0, "01"},
        {"string error", 8, 0x0409, 255, wn_error::kAccessDenied, ""},
        {"unknown index", 3, 0x0409, 255, sim::kStalled, ""},
        {"unknown language", 1, 0x0407, 255, sim::kStalled, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> data;
        const WnResult result = requestDescriptor(
            root, 1, static_cast<std::uint16_t>(0x0300 | c.index), c.language, c.wLength, data);
        EXPECT_EQ(result, c.result) << c.what;
        if (c.result == 0) {
            const std::vector<std::uint8_t> expected = hexBytes(c.reply);
            EXPECT_EQ(std::vector<std::uint8_t>(data.begin(), data.begin() + expected.size()),
                      expected)
                << c.what;
            EXPECT_EQ(std::count(data.begin() + expected.size(), data.end(), 0),
                      static_cast<long>(data.size() - expected.size()))
                << c.what << ": bytes beyond the reply";
        }
    }
    // A device without strings has no language list.
    WnDevice inner{backend.get()};
    openInner(inner);
    std::vector<std::uint8_t> data;
    EXPECT_EQ(requestDescriptor(inner, 1, 0x0300, 0, 255, data), sim::kStalled);
}

TEST_F(SimulatedRequests, RequestsThatNeverCompleteTimeOut) {
    struct Case {
        const char* what;
        std::u16string_view node;
        std::uint32_t port;
        std::uint16_t wValue;
    };
    const Case cases[] = {
        {"named configuration", u"\\\\.\\ROOT0", 4, 0x0200},
        {"captured answer", u"\\\\.\\ROOT0", 4, 0x0100},
        {"root hub name", u"\\\\?\\hc3", 0, 0},
    };
    for (const Case& c : cases) {
        // Each case as in an enumeration of its own: a device that timed out
        // is not waited for again in the same one.
        backend->timedOutDevices().clear();
        WnDevice device{backend.get()};
        ASSERT_EQ(device.open(c.node), 0u) << c.what;
        const auto start = std::chrono::steady_clock::now();
        WnResult result;
        std::vector<std::uint8_t> data;
        if (c.port == 0) {
            std::u16string name;
            result = requestName(device, kGetRootHubName, 0, name);
        } else {
            result = requestDescriptor(device, c.port, c.wValue, 0, 9, data);
        }
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result, wn_error::kTimeout) << c.what;
        EXPECT_GE(waited, std::chrono::milliseconds(20)) << c.what;
        EXPECT_LT(waited, std::chrono::milliseconds(400)) << c.what << ": the fixture's wait";
    }
    // The device still answers what does not hang.
    WnDevice root{backend.get()};
    openRoot(root);
    std::vector<std::uint8_t> info;
    EXPECT_EQ(requestConnection(root, 4, info), 0u);
}

TEST_F(SimulatedRequests, DescriptionLookupByDriverKey) {
    struct Case {
        std::u16string_view key;
        std::u16string_view description;
    };
    const Case cases[] = {
        {u"{HC-KEY}\\0000", u"Controller Zero"},
        {u"{hc-key}\\0000", u"Controller Zero"},  // letter case does not matter
        {u"{DEV-KEY}\\0001", u"First Device"},
        {u"{hub-key}\\0010", u"Inner Hub"},
        {u"{nobody}\\0000", u""},
        {u"", u""},
    };
    for (const Case& c : cases) {
        std::u16string description;
        EXPECT_EQ(backend->findDeviceDescriptionByDriverKey(c.key, description), 0u);
        EXPECT_EQ(description, c.description) << test::u8(c.key);
    }
}

}  // namespace
}  // namespace kavrolen
