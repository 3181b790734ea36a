// SPDX-License-Identifier: Apache-2.0
// The built-in demo stack: its shape, and descriptor sets that hang together
// (every device but the deliberately malformed one), read through the wire
// form as the topology layer reads them.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "test_support.h"
#include "usb/seam/usb_ioctl.h"
#include "usb/sim/simulated_stack.h"
#include "usb_wire.h"

namespace kavrolen {
namespace {

using namespace usb_ioctl;
using test::requestConnection;
using test::requestDescriptor;
using test::requestDescriptorSet;
using test::requestName;
using test::requestPortCount;

struct DemoDevice {
    std::uint8_t speed = 0;
    std::vector<std::uint8_t> deviceDescriptor;
    std::vector<std::uint16_t> languages;
    std::vector<std::pair<WnResult, std::vector<std::uint8_t>>> sets;  // configurations, then
                                                                       // other speed ones
    WnResult qualifierResult = 0;
    std::vector<std::uint8_t> qualifier;
    std::function<std::u16string(std::uint8_t)> string;  // in English
};

std::u16string stringText(const std::vector<std::uint8_t>& d) {
    std::u16string text;
    for (std::size_t i = 2; i + 1 < d.size() && i + 1 < d[0]; i += 2) {
        text.push_back(static_cast<char16_t>(d[i] | d[i + 1] << 8));
    }
    return text;
}

// Reads the demo as the enumeration and the snapshot collection do, and
// writes its shape: D a device, - an empty port, H(...) a hub and its ports.
class DemoReader {
public:
    explicit DemoReader(std::shared_ptr<PlatformBackend> stack) : backend(std::move(stack)) {}
    std::shared_ptr<PlatformBackend> backend;
    std::string shape;
    // By where they are plugged in: "2:1" is port 1 of controller 2's root
    // hub, "1:2.4" port 4 of the hub on its port 2.
    std::map<std::string, DemoDevice> devices;

    void readAll() {
        std::vector<std::u16string> paths;
        ASSERT_EQ(backend->hostControllerPaths(paths), 0u);
        for (std::size_t c = 0; c < paths.size(); ++c) {
            const std::u16string& path = paths[c];
            WnDevice controller{backend.get()};
            ASSERT_EQ(controller.open(path), 0u);
            std::u16string root;
            ASSERT_EQ(requestName(controller, kGetRootHubName, 0, root), 0u);
            shape += shape.empty() ? "" : " | ";
            readHub(u"\\\\.\\" + root, std::to_string(c + 1) + ":");
        }
    }

private:
    void readHub(const std::u16string& path, const std::string& location) {
        WnDevice hub{backend.get()};
        ASSERT_EQ(hub.open(path), 0u);
        std::uint8_t ports = 0;
        ASSERT_EQ(requestPortCount(hub, ports), 0u);
        for (std::uint8_t port = 1; port <= ports; ++port) {
            shape += port == 1 ? "" : " ";
            std::vector<std::uint8_t> info;
            ASSERT_EQ(requestConnection(hub, port, info), 0u);
            if (get32(info, connection_information::kConnectionStatus) == 0) {
                shape += "-";
            } else if (info[connection_information::kDeviceIsHub] != 0) {
                std::u16string name;
                ASSERT_EQ(requestName(hub, kGetNodeConnectionName, port, name), 0u);
                shape += "H(";
                readHub(u"\\\\.\\" + name, location + std::to_string(port) + ".");
                shape += ")";
            } else {
                shape += "D";
                readDevice(hub, port, info, location + std::to_string(port));
            }
        }
    }

    void readDevice(WnDevice& hub, std::uint8_t port, const std::vector<std::uint8_t>& info,
                    const std::string& location) {
        DemoDevice d;
        d.speed = info[connection_information::kSpeed];
        d.deviceDescriptor.assign(info.begin() + connection_information::kDeviceDescriptor,
                                  info.begin() + connection_information::kDeviceDescriptor + 18);
        for (std::uint8_t i = 0; i < d.deviceDescriptor[17]; ++i) {
            std::vector<std::uint8_t> set;
            const WnResult r = requestDescriptorSet(hub, port, 0x02, i, set);
            d.sets.emplace_back(r, set);
        }
        if (d.speed == kSpeedHigh) {
            d.qualifierResult = requestDescriptor(hub, port, 0x0600, 0, 10, d.qualifier);
            for (std::uint8_t i = 0; d.qualifierResult == 0 && i < d.qualifier[8]; ++i) {
                std::vector<std::uint8_t> set;
                const WnResult r = requestDescriptorSet(hub, port, 0x07, i, set);
                d.sets.emplace_back(r, set);
            }
        }
        std::vector<std::uint8_t> list;
        if (requestDescriptor(hub, port, 0x0300, 0, 255, list) == 0) {
            for (std::size_t i = 2; i + 1 < list[0]; i += 2) {
                d.languages.push_back(static_cast<std::uint16_t>(list[i] | list[i + 1] << 8));
            }
        }
        std::map<std::uint8_t, std::u16string> english;
        for (std::uint8_t index = 1; index < 16; ++index) {
            std::vector<std::uint8_t> s;
            if (requestDescriptor(hub, port, static_cast<std::uint16_t>(0x0300 | index), 0x0409,
                                  255, s) == 0) {
                english[index] = stringText(s);
            }
        }
        d.string = [english](std::uint8_t index) {
            const auto found = english.find(index);
            return found == english.end() ? std::u16string() : found->second;
        };
        devices[location] = d;
    }
};

// What is wrong with a descriptor set, or "" when it hangs together: each
// descriptor's bLength fits, the lengths add up to wTotalLength, the
// interface and endpoint counts match what follows.
std::string setProblem(const std::vector<std::uint8_t>& set, std::uint8_t firstType) {
    if (set.size() < 9 || set[1] != firstType || set[0] != 9) {
        return "no configuration descriptor at the start";
    }
    const std::size_t total = set[2] | set[3] << 8;
    if (total != set.size()) {
        return "wTotalLength differs from the bytes returned";
    }
    std::set<std::uint8_t> interfaces;
    int endpointsExpected = 0;
    int endpointsSeen = 0;
    for (std::size_t at = 0; at < set.size();) {
        const std::uint8_t length = set[at];
        if (length < 2 || at + length > set.size()) {
            return "descriptor at offset " + std::to_string(at) + " has bLength " +
                   std::to_string(length) + ", past wTotalLength";
        }
        if (set[at + 1] == 0x04) {
            if (endpointsSeen != endpointsExpected) {
                return "an interface before offset " + std::to_string(at) + " has " +
                       std::to_string(endpointsSeen) + " endpoints, not bNumEndpoints " +
                       std::to_string(endpointsExpected);
            }
            interfaces.insert(set[at + 2]);
            endpointsExpected = set[at + 4];
            endpointsSeen = 0;
        } else if (set[at + 1] == 0x05) {
            ++endpointsSeen;
        }
        at += length;
    }
    if (endpointsSeen != endpointsExpected) {
        return "the last interface has " + std::to_string(endpointsSeen) +
               " endpoints, not bNumEndpoints " + std::to_string(endpointsExpected);
    }
    if (interfaces.size() != set[4]) {
        return "bNumInterfaces " + std::to_string(set[4]) + " for " +
               std::to_string(interfaces.size()) + " interfaces";
    }
    return "";
}

// The offset of the first descriptor of `type` (and `subtype`, when not 0)
// in a set, or 0 when there is none.
std::size_t findDescriptor(const std::vector<std::uint8_t>& set, std::uint8_t type,
                           std::uint8_t subtype = 0) {
    for (std::size_t at = 0; at + 2 < set.size() && set[at] >= 2; at += set[at]) {
        if (set[at + 1] == type && (subtype == 0 || set[at + 2] == subtype)) {
            return at;
        }
    }
    return 0;
}

bool hasInterface(const std::vector<std::uint8_t>& set, std::uint8_t interfaceClass,
                  std::uint8_t subclass) {
    for (std::size_t at = 0; at + 8 < set.size() && set[at] >= 2; at += set[at]) {
        if (set[at + 1] == 0x04 && set[at + 5] == interfaceClass && set[at + 6] == subclass) {
            return true;
        }
    }
    return false;
}

// Where the demo devices are plugged in.
const std::string kKeyboard = "1:1", kModem = "1:2.1", kStick = "1:2.2.1", kDfu = "1:2.2.2",
                  kNetwork = "1:2.3", kHeadset = "1:3", kDual = "1:4", kBroken = "1:6",
                  kSuperSpeed = "2:1", kAudio20 = "2:2", kMidi = "2:3";

struct DemoStack : ::testing::Test {
    static void SetUpTestSuite() {
        const sim::FixtureLoad demo = sim::demoStack();
        ASSERT_TRUE(demo) << demo.error;
        reader = new DemoReader(sim::makeSimulatedBackend(*demo.stack));
        reader->readAll();
    }
    static void TearDownTestSuite() {
        delete reader;
        reader = nullptr;
    }
    static const DemoDevice& device(const std::string& location) {
        static const DemoDevice none{0,
                                     std::vector<std::uint8_t>(18),
                                     {},
                                     {{}},
                                     0,
                                     std::vector<std::uint8_t>(10),
                                     [](std::uint8_t) { return std::u16string(); }};
        const auto found = reader->devices.find(location);
        EXPECT_NE(found, reader->devices.end()) << location;
        return found == reader->devices.end() ? none : found->second;
    }
    static DemoReader* reader;
};
DemoReader* DemoStack::reader = nullptr;

TEST_F(DemoStack, IsTheFixtureFileCompiledIn) {
    const sim::FixtureLoad embedded = sim::demoStack();
    const sim::FixtureLoad file =
        sim::loadFixtureFile(std::string(KAVROLEN_SOURCE_DIR) + "/src/usb/sim/demo_stack.json");
    ASSERT_TRUE(embedded) << embedded.error;
    ASSERT_TRUE(file) << file.error;
    EXPECT_EQ(*embedded.stack, *file.stack);
}

TEST_F(DemoStack, Shape) {
    // Controller 1: keyboard and mouse, a hub (modem, a hub with the stick and
    // the DFU device, the network adapter, empty), headset, the device with
    // two configurations, empty, the malformed device. Controller 2:
    // SuperSpeed logger, Audio 2.0 interface, MIDI device, empty.
    EXPECT_EQ(reader->shape, "D H(D H(D D) D -) D D - D | D D D -");
    EXPECT_EQ(reader->devices.size(), 11u);
}

TEST_F(DemoStack, DescriptorSetsHangTogether) {
    for (const auto& [location, d] : reader->devices) {
        EXPECT_EQ(d.deviceDescriptor[0], 18) << location;
        EXPECT_EQ(d.deviceDescriptor[1], 1) << location;
        EXPECT_NE(d.string(d.deviceDescriptor[15]), u"") << location << ": no product string";
        if (d.speed == kSpeedHigh) {
            EXPECT_EQ(d.qualifierResult, 0u) << location;
            EXPECT_EQ(d.qualifier[0], 10) << location;
            EXPECT_EQ(d.qualifier[1], 6) << location;
        }
        const std::size_t configurations = d.deviceDescriptor[17];
        for (std::size_t i = 0; i < d.sets.size(); ++i) {
            const auto& [result, set] = d.sets[i];
            const std::string which = location + ", set " + std::to_string(i);
            if (location == kDual && i == 1) {
                EXPECT_EQ(result, sim::kStalled) << which << ": its full read fails";
                continue;
            }
            ASSERT_EQ(result, 0u) << which;
            const std::string problem = setProblem(set, i < configurations ? 0x02 : 0x07);
            if (location == kBroken) {
                EXPECT_EQ(problem, "descriptor at offset 18 has bLength 11, past wTotalLength");
            } else {
                EXPECT_EQ(problem, "") << which;
            }
        }
    }
}

TEST_F(DemoStack, DevicesOfEveryKind) {
    const DemoDevice& keyboard = device(kKeyboard);
    EXPECT_EQ(keyboard.languages, (std::vector<std::uint16_t>{0x0409, 0x0407}));
    EXPECT_TRUE(hasInterface(keyboard.sets.at(0).second, 0x03, 0x01));  // HID boot
    EXPECT_NE(findDescriptor(keyboard.sets.at(0).second, 0x21), 0u);

    const auto& acm = device(kModem).sets.at(0).second;
    EXPECT_TRUE(hasInterface(acm, 0x02, 0x02));  // abstract control model
    EXPECT_NE(findDescriptor(acm, 0x24, 0x02), 0u);

    const DemoDevice& network = device(kNetwork);
    const auto& ecm = network.sets.at(0).second;
    EXPECT_TRUE(hasInterface(ecm, 0x02, 0x06));  // Ethernet control model
    const std::size_t ethernet = findDescriptor(ecm, 0x24, 0x0F);
    ASSERT_NE(ethernet, 0u);
    EXPECT_EQ(ecm[ethernet], 13);
    EXPECT_EQ(network.string(ecm[ethernet + 3]), u"02A0C9E1F301");  // iMACAddress

    const DemoDevice& stick = device(kStick);
    EXPECT_EQ(stick.speed, kSpeedHigh);
    const auto& storage = stick.sets.at(0).second;
    EXPECT_TRUE(hasInterface(storage, 0x08, 0x06));
    EXPECT_EQ(storage[findDescriptor(storage, 0x04) + 7], 0x50);  // bulk-only transport
    EXPECT_EQ(stick.sets.size(), 2u);                             // with its other speed set

    const auto& runtime = device(kDfu).sets.at(0).second;
    EXPECT_TRUE(hasInterface(runtime, 0xFE, 0x01));
    EXPECT_NE(findDescriptor(runtime, 0x21), 0u);

    const DemoDevice& logger = device(kSuperSpeed);
    EXPECT_EQ(logger.speed, kSpeedSuper);
    EXPECT_EQ(logger.deviceDescriptor[2] | logger.deviceDescriptor[3] << 8, 0x0300);
    const auto& superSpeed = logger.sets.at(0).second;
    int companions = 0;
    for (std::size_t at = 0; at + 1 < superSpeed.size(); at += superSpeed[at]) {
        if (superSpeed[at + 1] == 0x05) {
            EXPECT_EQ(superSpeed[at + superSpeed[at] + 1], 0x30) << "companion after endpoint";
            ++companions;
        }
    }
    EXPECT_EQ(companions, 2);

    EXPECT_EQ(device(kDual).deviceDescriptor[17], 2);

    // The audio devices: the Audio 2.0 interface runs at high speed and has an
    // other speed configuration; each has an Audio Control interface, the MIDI
    // device a MIDI Streaming one.
    const DemoDevice& audio20 = device(kAudio20);
    EXPECT_EQ(audio20.speed, kSpeedHigh);
    ASSERT_EQ(audio20.sets.size(),
              static_cast<std::size_t>(audio20.deviceDescriptor[17] + audio20.qualifier[8]));
    EXPECT_EQ(audio20.sets.back().second.at(1), 0x07);
    for (const std::string& location : {kHeadset, kAudio20, kMidi}) {
        EXPECT_TRUE(hasInterface(device(location).sets.at(0).second, 0x01, 0x01)) << location;
    }
    EXPECT_TRUE(hasInterface(device(kMidi).sets.at(0).second, 0x01, 0x03));
}

}  // namespace
}  // namespace kavrolen
