// SPDX-License-Identifier: Apache-2.0
// The wire form of the hub-driver requests as HubDriverBackend speaks it, and
// the open/request/close rules of WnDevice.
#include "usb/seam/hub_driver_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "usb/seam/usb_ioctl.h"
#include "usb/seam/wn_device.h"

namespace kavrolen {
namespace {

using namespace usb_ioctl;

class TinyModel : public UsbStackModel {
public:
    WnResult descriptorResult = 0;
    std::vector<std::uint8_t> descriptorReply = {9, 2, 0x20, 0, 1, 1, 0, 0x80, 50, 0xAA, 0xBB};
    std::uint16_t lastWValue = 0, lastWIndex = 0, lastWLength = 0;
    std::vector<std::uint8_t> hubDescriptor;

    WnResult hostControllerPaths(std::vector<std::u16string>& paths) override {
        paths = {u"hc0"};
        return 0;
    }
    WnResult openNode(std::u16string_view path, ModelNode& node) override {
        if (path == u"hc0") {
            node = {ModelNode::Kind::HostController, 0};
            return 0;
        }
        if (path == u"\\\\.\\root0") {
            node = {ModelNode::Kind::Hub, 1};
            return 0;
        }
        return wn_error::kFileNotFound;
    }
    WnResult hcdDriverKeyName(const ModelNode&, std::u16string& key) override {
        key = u"controller-key";
        return 0;
    }
    WnResult rootHubName(const ModelNode&, std::u16string& name) override {
        name = u"root0";
        return 0;
    }
    WnResult hubInformation(const ModelNode&, HubInformation& info) override {
        info.numberOfPorts = 4;
        info.hubDescriptor = hubDescriptor;
        info.busPowered = true;
        return 0;
    }
    WnResult connectionInformation(const ModelNode&, std::uint32_t port,
                                   PortConnection& c) override {
        if (port != 2) {
            return wn_error::kGenFailure;
        }
        c.connectionStatus = 1;
        c.deviceDescriptor[0] = 18;
        c.deviceDescriptor[17] = 1;
        c.currentConfigurationValue = 1;
        c.speed = 2;
        c.deviceAddress = 0x0105;
        c.numberOfOpenPipes = 2;
        c.pipes = {{7, 5, 0x81, 3, 8, 0, 10}};
        return 0;
    }
    WnResult connectionName(const ModelNode&, std::uint32_t, std::u16string& name) override {
        name = u"hub-on-port";
        return 0;
    }
    WnResult connectionDriverKeyName(const ModelNode&, std::uint32_t port,
                                     std::u16string& key) override {
        key = port == 3 ? u"" : u"device-key";
        return 0;
    }
    WnResult getDescriptor(const ModelNode&, std::uint32_t, std::uint16_t wValue,
                           std::uint16_t wIndex, std::uint16_t wLength,
                           std::vector<std::uint8_t>& data) override {
        lastWValue = wValue;
        lastWIndex = wIndex;
        lastWLength = wLength;
        data = descriptorReply;
        return descriptorResult;
    }
    WnResult findDeviceDescriptionByDriverKey(std::u16string_view,
                                              std::u16string& description) override {
        description = u"A controller";
        return 0;
    }
    std::chrono::milliseconds requestTimeout() const override {
        return std::chrono::milliseconds(20);
    }
};

struct SeamFixture : ::testing::Test {
    std::shared_ptr<TinyModel> model = std::make_shared<TinyModel>();
    const std::shared_ptr<PlatformBackend> scoped = std::make_shared<HubDriverBackend>(model);
};

TEST_F(SeamFixture, OpenRequestCloseRules) {
    WnDevice device{scoped.get()};
    std::uint8_t buffer[6] = {};
    EXPECT_EQ(device.request(kGetRootHubName, buffer), wn_error::kNotSupported);
    EXPECT_EQ(device.open(u"missing"), wn_error::kFileNotFound);
    EXPECT_FALSE(device.isOpen());
    ASSERT_EQ(device.open(u"hc0"), 0u);
    EXPECT_EQ(device.open(u"hc0"), wn_error::kNotSupported);
    EXPECT_TRUE(device.isOpen());
    EXPECT_EQ(device.request(kGetRootHubName, buffer), 0u);
    device.close();
    EXPECT_EQ(device.request(kGetRootHubName, buffer), wn_error::kNotSupported);
    EXPECT_EQ(device.open(u"hc0"), 0u);  // the event is made anew
}

TEST_F(SeamFixture, NameRequestsInTwoPasses) {
    WnDevice controller{scoped.get()};
    ASSERT_EQ(controller.open(u"hc0"), 0u);
    std::vector<std::uint8_t> first(controller_name::kFirstPassSize);
    ASSERT_EQ(controller.request(kGetRootHubName, first), 0u);
    const std::uint32_t actual = get32(first, controller_name::kActualLength);
    EXPECT_EQ(actual, 4u + 6u * 2u);  // "root0" and its zero
    std::vector<std::uint8_t> second(actual);
    ASSERT_EQ(controller.request(kGetRootHubName, second), 0u);
    EXPECT_EQ(getName(second, controller_name::kName), u"root0");

    WnDevice hub{scoped.get()};
    ASSERT_EQ(hub.open(u"\\\\.\\root0"), 0u);
    std::vector<std::uint8_t> byPort(connection_name::kFirstPassSize);
    put32(byPort, connection_name::kConnectionIndex, 3);
    ASSERT_EQ(hub.request(kGetNodeConnectionDriverKeyName, byPort), 0u);
    EXPECT_EQ(get32(byPort, connection_name::kActualLength), 10u);  // empty name
}

TEST_F(SeamFixture, NodeAndConnectionInformationLayouts) {
    WnDevice hub{scoped.get()};
    ASSERT_EQ(hub.open(u"\\\\.\\root0"), 0u);
    std::vector<std::uint8_t> node(node_information::kSize, 0xEE);
    ASSERT_EQ(hub.request(kGetNodeInformation, node), 0u);
    EXPECT_EQ(node[node_information::kNumberOfPorts], 4);
    // The model gives no hub descriptor: only the port count is filled in.
    EXPECT_EQ(node[node_information::kDescriptorLength], 0);
    EXPECT_EQ(node[node_information::kDescriptorType], 0);
    EXPECT_EQ(node[node_information::kHubIsBusPowered], 1);

    std::vector<std::uint8_t> info(connection_information::kSize);
    put32(info, connection_information::kConnectionIndex, 2);
    ASSERT_EQ(hub.request(kGetNodeConnectionInformationEx, info), 0u);
    EXPECT_EQ(get32(info, connection_information::kConnectionIndex), 2u);
    EXPECT_EQ(info[connection_information::kDeviceDescriptor], 18);
    EXPECT_EQ(info[connection_information::kDeviceDescriptor + 17], 1);
    EXPECT_EQ(info[connection_information::kCurrentConfigurationValue], 1);
    EXPECT_EQ(info[connection_information::kSpeed], 2);
    EXPECT_EQ(get16(info, connection_information::kDeviceAddress), 0x0105);
    EXPECT_EQ(get32(info, connection_information::kNumberOfOpenPipes), 2u);
    EXPECT_EQ(get32(info, connection_information::kConnectionStatus), 1u);
    EXPECT_EQ(info[connection_information::kPipeList + 2], 0x81);

    put32(info, connection_information::kConnectionIndex, 1);
    EXPECT_EQ(hub.request(kGetNodeConnectionInformationEx, info), wn_error::kGenFailure);
}

// USB_HUB_INFORMATION holds a USB_HUB_DESCRIPTOR of 71 bytes (offsets 4 to 74
// of the node information) and then HubIsBusPowered: a hub descriptor is
// copied whole up to that room and cut there, and nothing lands past it.
TEST_F(SeamFixture, HubDescriptorFillsItsRoomAndNoMore) {
    constexpr std::size_t kRoom = 71;
    for (const std::size_t length : {std::size_t{9}, kRoom, kRoom + 1, std::size_t{255}}) {
        SCOPED_TRACE(length);
        model->hubDescriptor.resize(length);
        for (std::size_t i = 0; i < length; ++i) {
            model->hubDescriptor[i] = static_cast<std::uint8_t>(0x80 + i);
        }
        model->hubDescriptor[2] = 4;  // bNumberOfPorts, as the port count says
        WnDevice hub{scoped.get()};
        ASSERT_EQ(hub.open(u"\\\\.\\root0"), wn_error::kSuccess);
        // A caller's buffer may be larger than the structure: its tail stays.
        std::vector<std::uint8_t> node(node_information::kSize + 8, 0xEE);
        ASSERT_EQ(hub.request(kGetNodeInformation, node), wn_error::kSuccess);
        for (std::size_t i = 0; i < kRoom; ++i) {
            const std::uint8_t expected = i < length ? model->hubDescriptor[i] : 0;
            ASSERT_EQ(node[node_information::kHubDescriptor + i], expected) << "byte " << i;
        }
        EXPECT_EQ(node[node_information::kHubIsBusPowered], 1);
        EXPECT_EQ(std::count(node.begin() + node_information::kSize, node.end(), 0xEE), 8);
    }
}

TEST_F(SeamFixture, DescriptorRequestsCopyAtMostWLength) {
    WnDevice hub{scoped.get()};
    ASSERT_EQ(hub.open(u"\\\\.\\root0"), 0u);
    std::vector<std::uint8_t> request(descriptor_request::kHeaderSize + 9, 0);
    put32(request, descriptor_request::kConnectionIndex, 2);
    put16(request, descriptor_request::kWValue, 0x0201);
    put16(request, descriptor_request::kWIndex, 0x0409);
    put16(request, descriptor_request::kWLength, 9);
    ASSERT_EQ(hub.request(kGetDescriptorFromNodeConnection, request), 0u);
    EXPECT_EQ(model->lastWValue, 0x0201);
    EXPECT_EQ(model->lastWIndex, 0x0409);
    EXPECT_EQ(model->lastWLength, 9);
    const std::vector<std::uint8_t> expected = {9, 2, 0x20, 0, 1, 1, 0, 0x80, 50};
    EXPECT_EQ(std::vector<std::uint8_t>(request.begin() + 12, request.end()), expected);

    model->descriptorResult = wn_error::kGenFailure;
    EXPECT_EQ(hub.request(kGetDescriptorFromNodeConnection, request), wn_error::kGenFailure);
}

TEST_F(SeamFixture, ARequestThatNeverCompletesTimesOut) {
    model->descriptorResult = kRequestNeverCompletes;
    WnDevice hub{scoped.get()};
    ASSERT_EQ(hub.open(u"\\\\.\\root0"), 0u);
    std::vector<std::uint8_t> request(descriptor_request::kHeaderSize + 9, 0);
    EXPECT_EQ(hub.request(kGetDescriptorFromNodeConnection, request), wn_error::kTimeout);
    // The device is not waited for again in this enumeration: its next
    // descriptor request fails at once, without reaching the model.
    model->descriptorResult = 0;
    model->lastWValue = 0xFFFF;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(hub.request(kGetDescriptorFromNodeConnection, request), wn_error::kTimeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_EQ(model->lastWValue, 0xFFFF);
    // A device on another port is asked.
    put32(request, descriptor_request::kConnectionIndex, 2);
    EXPECT_EQ(hub.request(kGetDescriptorFromNodeConnection, request), 0u);
    // The next enumeration asks the device afresh, and the next request is
    // not confused by the one that never completed.
    put32(request, descriptor_request::kConnectionIndex, 0);
    scoped->timedOutDevices().clear();
    EXPECT_EQ(hub.request(kGetDescriptorFromNodeConnection, request), 0u);
}

TEST_F(SeamFixture, WrongRequestsForTheNodeKind) {
    WnDevice controller{scoped.get()};
    ASSERT_EQ(controller.open(u"hc0"), 0u);
    std::vector<std::uint8_t> buffer(connection_information::kSize);
    EXPECT_EQ(controller.request(kGetNodeConnectionInformationEx, buffer),
              wn_error::kInvalidFunction);
    std::vector<std::uint8_t> tiny(2);
    EXPECT_EQ(controller.request(kGetHcdDriverKeyName, tiny), wn_error::kInsufficientBuffer);
}

}  // namespace
}  // namespace kavrolen
