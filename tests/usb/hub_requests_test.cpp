// SPDX-License-Identifier: Apache-2.0
// The request wrappers: buffer sizes of each pass, what reaches the caller,
// the length checks, and what a failing pass leaves behind.
#include "usb/hub_requests.h"

#include <gtest/gtest.h>

#include <functional>

#include "scripted_usb_model.h"
#include "test_support.h"
#include "usb/seam/usb_ioctl.h"

namespace kavrolen {
namespace {

using test::hexBytes;
using test::ScriptedStack;

struct Requests : ::testing::Test {
    ScriptedStack stack;
    WnDevice controller{stack.backend.get()};
    WnDevice hub{stack.backend.get()};

    void SetUp() override {
        stack.model->addController("hc0", std::string(40, 'r'), 2);
        stack.model->addHub(std::string(40, 'r'), 2, "hub-with-a-long-name", 4);
        ASSERT_EQ(controller.open(u"hc0"), 0u);
        ASSERT_EQ(hub.open(u"\\\\.\\" + std::u16string(40, u'r')), 0u);
    }
    std::vector<std::size_t> sizes() const {
        std::vector<std::size_t> s;
        for (const auto& r : stack.backend->requests) {
            s.push_back(r.size);
        }
        return s;
    }
};

TEST_F(Requests, NamesTakeTwoPassesSizedByActualLength) {
    struct Case {
        const char* name;
        std::function<WnResult(std::u16string&)> call;
        std::u16string expected;
        std::size_t firstPass;
        std::size_t fixedPart;
    };
    const std::u16string rootName(40, u'r');
    const Case cases[] = {
        {"root hub name", [&](auto& out) { return getRootHubName(controller, out); }, rootName, 6,
         4},
        {"controller driver key", [&](auto& out) { return getHcdDriverKeyName(controller, out); },
         u"hcd:hc0", 6, 4},
        {"connection name", [&](auto& out) { return getNodeConnectionName(hub, 2, out); },
         u"hub-with-a-long-name", 10, 8},
        {"connection driver key",
         [&](auto& out) { return getNodeConnectionDriverKeyName(hub, 2, out); },
         u"key:" + rootName + u" 2", 10, 8},
    };
    for (const Case& c : cases) {
        stack.backend->requests.clear();
        std::u16string out;
        EXPECT_EQ(c.call(out), 0u) << c.name;
        EXPECT_EQ(out, c.expected) << c.name;
        const std::vector<std::size_t> expectedSizes = {c.firstPass,
                                                        c.fixedPart + 2 * (c.expected.size() + 1)};
        EXPECT_EQ(sizes(), expectedSizes) << c.name;
    }
    // The per-port requests name the port in both passes.
    EXPECT_EQ(stack.model->logged("connkey"),
              (std::vector<std::string>{"connkey " + std::string(40, 'r') + " 2",
                                        "connkey " + std::string(40, 'r') + " 2"}));
}

TEST_F(Requests, AFailingNamePassLeavesTheCallersText) {
    for (std::size_t failing : {1u, 2u}) {
        stack.backend->requests.clear();
        stack.backend->failRequestNumber = {{failing, wn_error::kGenFailure}};
        std::u16string out = u"before";
        EXPECT_EQ(getNodeConnectionName(hub, 2, out), wn_error::kGenFailure);
        EXPECT_EQ(out, u"before");
        EXPECT_EQ(stack.backend->requests.size(), failing);
    }
}

TEST_F(Requests, ANameBeyond1023UnitsIsCut) {
    stack.model->rootHubNames["hc0"] = std::u16string(1500, u'n');
    std::u16string out;
    ASSERT_EQ(getRootHubName(controller, out), 0u);
    EXPECT_EQ(out, std::u16string(1023, u'n'));
}

TEST_F(Requests, ConfigurationSetsInTwoPasses) {
    const auto set = hexBytes(
        "09 02 20 00 01 01 00 80 32  09 04 00 00 02 FF 00 00 00"
        "07 05 81 02 40 00 00  07 05 02 02 40 00 00");
    const std::string r(40, 'r');
    struct Case {
        const char* name;
        std::vector<std::uint8_t> reply;
        std::string failure;  // a request of the model to fail with kGenFailure
        WnResult result;
        std::optional<std::vector<std::uint8_t>> data;
        std::uint32_t length;
        std::vector<std::string> log;
    };
    const std::string first = "desc " + r + " 2 0201 0000 len 9";
    const Case cases[] = {
        {"whole set", set, "", 0, set, 32, {first, "desc " + r + " 2 0201 0000 len 32"}},
        {"wTotalLength 0",
         hexBytes("09 02 00 00"),
         "",
         0,
         std::vector<std::uint8_t>{},
         0,
         {first, "desc " + r + " 2 0201 0000 len 0"}},
        // Only what came: no zero stands in for the byte the device left
        // out (the report then says the set ends early).
        {"short reply stays short",
         hexBytes("09 02 0C 00 01 01 00 80 32 09 04"),
         "",
         0,
         hexBytes("09 02 0C 00 01 01 00 80 32 09 04"),
         12,
         {first, "desc " + r + " 2 0201 0000 len 12"}},
        {"header too short for wTotalLength",
         hexBytes("09 02"),
         "",
         0,
         std::vector<std::uint8_t>{},
         0,
         {first, "desc " + r + " 2 0201 0000 len 0"}},
        {"first pass fails", set, first, wn_error::kGenFailure, std::nullopt, 0xAAAA, {first}},
        {"second pass fails",
         set,
         "desc " + r + " 2 0201 0000 len 32",
         wn_error::kGenFailure,
         std::nullopt,
         32,
         {first, "desc " + r + " 2 0201 0000 len 32"}},
    };
    for (const Case& c : cases) {
        stack.model->log.clear();
        stack.model->failures.clear();
        if (!c.failure.empty()) {
            stack.model->fail(c.failure, wn_error::kGenFailure);
        }
        stack.model->setDescriptor(r, 2, 0x0201, 0, c.reply);
        std::optional<std::vector<std::uint8_t>> data;
        std::uint32_t length = 0xAAAA;
        EXPECT_EQ(getConfigurationDescriptor(hub, 2, 1, data, length), c.result) << c.name;
        EXPECT_EQ(data, c.data) << c.name;
        EXPECT_EQ(length, c.length) << c.name;
        EXPECT_EQ(stack.model->logged("desc"), c.log) << c.name;
    }
}

TEST_F(Requests, OtherSpeedConfigurationAsksForType7) {
    const std::string r(40, 'r');
    const auto set = hexBytes("09 07 09 00 01 01 00 80 32");
    stack.model->setDescriptor(r, 2, 0x0700, 0, set);
    std::optional<std::vector<std::uint8_t>> data;
    std::uint32_t length = 0;
    stack.backend->requests.clear();
    ASSERT_EQ(getOtherSpeedConfigurationDescriptor(hub, 2, 0, data, length), 0u);
    EXPECT_EQ(data, set);
    EXPECT_EQ(sizes(), (std::vector<std::size_t>{12 + 9, 12 + 9}));
}

TEST_F(Requests, QualifierMustHoldTenBytes) {
    const std::string r(40, 'r');
    const auto qualifier = hexBytes("0A 06 00 02 00 00 00 40 01 00");
    struct Case {
        const char* name;
        std::vector<std::uint8_t> reply;
        WnResult result;
        bool copied;
    };
    const Case cases[] = {
        {"a qualifier", qualifier, wn_error::kSuccess, true},
        {"a device descriptor in its place", hexBytes("12 01 00 02 00 00 00 40 01 00"),
         wn_error::kBadLength, false},
        {"nothing returned", {}, wn_error::kBadLength, false},
        // bLength says 10, but the bytes after the 7th never came.
        {"a short reply", hexBytes("0A 06 00 02 00 00 00"), wn_error::kBadLength, false},
    };
    for (const Case& c : cases) {
        stack.model->setDescriptor(r, 2, 0x0600, 0, c.reply);
        std::array<std::uint8_t, 10> out{};
        out.fill(0x55);
        stack.backend->requests.clear();
        EXPECT_EQ(getDeviceQualifierDescriptor(hub, 2, out), c.result) << c.name;
        if (c.copied) {
            EXPECT_TRUE(std::equal(out.begin(), out.end(), qualifier.begin())) << c.name;
        } else {
            EXPECT_EQ(out[0], 0x55) << c.name;
        }
        EXPECT_EQ(sizes(), std::vector<std::size_t>{22}) << c.name;
    }
    stack.model->fail("desc " + r + " 2 0600 0000", wn_error::kGenFailure);
    std::array<std::uint8_t, 10> out{};
    EXPECT_EQ(getDeviceQualifierDescriptor(hub, 2, out), wn_error::kGenFailure);
}

TEST_F(Requests, StringDescriptors) {
    const std::string r(40, 'r');
    struct Case {
        const char* name;
        std::vector<std::uint8_t> reply;
        WnResult result;
        std::optional<std::u16string> text;
        std::uint8_t bLength;
    };
    const Case cases[] = {
        {"a string", hexBytes("06 03 48 00 69 00"), wn_error::kSuccess, u"Hi", 6},
        {"an empty string", hexBytes("02 03"), wn_error::kSuccess, u"", 2},
        {"an odd length", hexBytes("05 03 41 42 43 44"), wn_error::kSuccess,
         std::u16string{0x4241, 0x0043}, 5},
        {"bLength 0", hexBytes("00 03 41 00"), wn_error::kBadLength, std::nullopt, 0},
        {"bLength 1", hexBytes("01 03 41 00"), wn_error::kBadLength, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        stack.model->setDescriptor(r, 2, 0x0307, 0x0409, c.reply);
        StringDescriptorEntry entry;
        entry.index = 7;
        entry.languageId = 0x0409;
        stack.backend->requests.clear();
        stack.model->log.clear();
        EXPECT_EQ(getStringDescriptor(hub, 2, entry), c.result) << c.name;
        EXPECT_EQ(entry.text, c.text) << c.name;
        EXPECT_EQ(entry.bLength, c.bLength) << c.name;
        EXPECT_EQ(entry.bDescriptorType, c.result == wn_error::kSuccess ? 3 : 0) << c.name;
        EXPECT_EQ(sizes(), std::vector<std::size_t>{12 + 255}) << c.name;
        EXPECT_EQ(stack.model->logged("desc"),
                  std::vector<std::string>{"desc " + r + " 2 0307 0409 len 255"})
            << c.name;
    }
    StringDescriptorEntry missing;
    missing.index = 9;
    missing.languageId = 0x0409;
    EXPECT_EQ(getStringDescriptor(hub, 2, missing), wn_error::kGenFailure);
    EXPECT_FALSE(missing.text);
}

TEST_F(Requests, NodeAndConnectionInformation) {
    const std::string r(40, 'r');
    NodeInformation node;
    ASSERT_EQ(getNodeInformation(hub, node), 0u);
    EXPECT_EQ(node.bNumberOfPorts, 2);

    auto& port = stack.model->addDevice(
        r, 1,
        test::deviceDescriptor(
            {.idVendor = 0x4B59, .idProduct = 0x0C07, .iProduct = 2, .bNumConfigurations = 3}),
        2);
    port.connection.connectionStatus = 5;
    port.connection.deviceAddress = 0x0123;
    port.connection.currentConfigurationValue = 4;
    port.connection.numberOfOpenPipes = 77;
    port.connection.pipes = {{7, 5, 0x81, 3, 8, 0, 10}, {}, {7, 5, 0x02, 2, 0x40, 0, 0}};
    PortConnection info;
    stack.backend->requests.clear();
    ASSERT_EQ(getNodeConnectionInformationEx(hub, 1, info, true), 0u);
    EXPECT_EQ(sizes(), std::vector<std::size_t>{365});
    EXPECT_EQ(info.connectionStatus, 5u);
    EXPECT_EQ(info.deviceAddress, 0x0123);
    EXPECT_EQ(info.currentConfigurationValue, 4);
    EXPECT_EQ(info.numberOfOpenPipes, 77u);
    EXPECT_EQ(info.speed, 2);
    EXPECT_FALSE(info.deviceIsHub);
    EXPECT_EQ(info.idVendor(), 0x4B59);
    EXPECT_EQ(info.idProduct(), 0x0C07);
    EXPECT_EQ(info.iProduct(), 2);
    EXPECT_EQ(info.bNumConfigurations(), 3);
    // The pipe list up to its last entry that holds an endpoint.
    EXPECT_EQ(info.pipes, (std::vector<std::array<std::uint8_t, 7>>{
                              {7, 5, 0x81, 3, 8, 0, 10}, {}, {7, 5, 0x02, 2, 0x40, 0, 0}}));

    PortConnection hubPort;
    ASSERT_EQ(getNodeConnectionInformationEx(hub, 2, hubPort), 0u);
    EXPECT_TRUE(hubPort.deviceIsHub);

    stack.model->fail("conninfo " + r + " 1", wn_error::kGenFailure);
    PortConnection untouched;
    untouched.connectionStatus = 9;
    EXPECT_EQ(getNodeConnectionInformationEx(hub, 1, untouched), wn_error::kGenFailure);
    EXPECT_EQ(untouched.connectionStatus, 9u);
}

// The hub's own descriptor keeps bLength bytes of the reply, never more than
// was asked; a bLength below 2 holds no descriptor.
TEST_F(Requests, HubDescriptorKeepsBLengthBytes) {
    const std::string r(40, 'r');
    struct Case {
        const char* name;
        bool superSpeed;
        std::vector<std::uint8_t> reply;
        WnResult result;
        std::vector<std::uint8_t> kept;
    };
    const Case cases[] = {
        {"a 4-port hub", false, hexBytes("09 29 04 09 00 32 64 00 FF  AA BB"), wn_error::kSuccess,
         hexBytes("09 29 04 09 00 32 64 00 FF")},
        {"a reply shorter than its bLength", false, hexBytes("09 29 04 09"), wn_error::kSuccess,
         hexBytes("09 29 04 09")},
        {"a SuperSpeed hub", true, hexBytes("0C 2A 04 09 00 32 64 00 00 00 00 00"),
         wn_error::kSuccess, hexBytes("0C 2A 04 09 00 32 64 00 00 00 00 00")},
        {"a bLength beyond wLength", true, hexBytes("FF 2A 04 09 00 32 64 00 00 00 00 00 EE"),
         wn_error::kSuccess, hexBytes("FF 2A 04 09 00 32 64 00 00 00 00 00")},
        {"bLength 1", false, hexBytes("01 29 04"), wn_error::kBadLength, {}},
    };
    for (const Case& c : cases) {
        const std::uint16_t wValue = c.superSpeed ? 0x2A00 : 0x2900;
        stack.model->setDescriptor(r, 2, wValue, 0, c.reply);
        stack.backend->requests.clear();
        std::vector<std::uint8_t> data;
        EXPECT_EQ(getHubDescriptor(hub, 2, c.superSpeed, data), c.result) << c.name;
        EXPECT_EQ(data, c.kept) << c.name;
        EXPECT_EQ(sizes(), std::vector<std::size_t>{12u + (c.superSpeed ? 12u : 71u)}) << c.name;
    }
}

}  // namespace
}  // namespace kavrolen
