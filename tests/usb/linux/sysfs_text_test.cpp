// SPDX-License-Identifier: Apache-2.0
// The parsers of sysfs names, attribute text and the descriptors attribute.
#include "usb/linux/sysfs_text.h"

#include <gtest/gtest.h>

#include "base/utf_text.h"
#include "fake_usb_tree.h"
#include "test_support.h"
#include "usb/seam/string_descriptor.h"

namespace kavrolen::sysfs {
namespace {

using test::hexBytes;

TEST(SysfsNames, OnlyTheKernelsOwnFormsAreAccepted) {
    struct Case {
        const char* name;
        std::optional<unsigned> rootHubBus;
        std::optional<unsigned> deviceBus;
    };
    const Case cases[] = {
        {"usb1", 1, std::nullopt},
        {"usb12", 12, std::nullopt},
        {"1-2", std::nullopt, 1},
        {"3-1.4.2", std::nullopt, 3},
        {"1-255", std::nullopt, 1},
        {"1-1.1.1.1.1.1.1", std::nullopt, 1},               // seven ports deep
        {"1-1.1.1.1.1.1.1.1", std::nullopt, std::nullopt},  // eight
        {"usb0", std::nullopt, std::nullopt},
        {"usb01", std::nullopt, std::nullopt},
        {"usb", std::nullopt, std::nullopt},
        {"usb1 ", std::nullopt, std::nullopt},
        {"1-0:1.0", std::nullopt, std::nullopt},
        {"1-2:1.0", std::nullopt, std::nullopt},
        {"0-1", std::nullopt, std::nullopt},
        {"1-02", std::nullopt, std::nullopt},
        {"1-256", std::nullopt, std::nullopt},
        {"1-2..3", std::nullopt, std::nullopt},
        {"1-2.", std::nullopt, std::nullopt},
        {"1-", std::nullopt, std::nullopt},
        {"1-2/../3", std::nullopt, std::nullopt},
        {"..", std::nullopt, std::nullopt},
        {"-1", std::nullopt, std::nullopt},
        {"1-+2", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseRootHubName(c.name), c.rootHubBus) << c.name;
        EXPECT_EQ(parseDeviceName(c.name), c.deviceBus) << c.name;
    }
    EXPECT_TRUE(isInterfaceName("1-2:1.0", "1-2", 1));
    EXPECT_TRUE(isInterfaceName("1-2.4:2.13", "1-2.4", 2));
    EXPECT_FALSE(isInterfaceName("1-2:2.0", "1-2", 1));    // another configuration
    EXPECT_FALSE(isInterfaceName("1-2.4:1.0", "1-2", 1));  // a child's interface
    EXPECT_FALSE(isInterfaceName("1-2:1.00", "1-2", 1));
    EXPECT_FALSE(isInterfaceName("1-2:1.", "1-2", 1));
    EXPECT_FALSE(isInterfaceName("1-2:1.0/..", "1-2", 1));
}

TEST(SysfsText, NumbersAsTheKernelPrintsThem) {
    EXPECT_EQ(parseDecimal("4\n"), 4u);
    EXPECT_EQ(parseDecimal(" 0\n"), 0u);  // "%2d"
    EXPECT_EQ(parseDecimal("127"), 127u);
    EXPECT_EQ(parseHex("02\n"), 2u);
    EXPECT_EQ(parseHex("e0\n"), 0xE0u);  // "%2x"
    EXPECT_EQ(parseHex("0xf00d\n"), 0xF00Du);
    EXPECT_EQ(parseHex("1d6b\n"), 0x1D6Bu);
    for (const char* bad : {"", "\n", "4\n\n", "4 ", "-1", "+1", "4x", "x", "1234567890", " \n"}) {
        EXPECT_EQ(parseDecimal(bad), std::nullopt) << '"' << bad << '"';
    }
    for (const char* bad : {"", "0x", "0x\n", "g0", "123456789", "12 3"}) {
        EXPECT_EQ(parseHex(bad), std::nullopt) << '"' << bad << '"';
    }
}

TEST(SysfsText, SpeedAndConfigurationValue) {
    const std::pair<const char*, std::optional<std::uint8_t>> speeds[] = {
        {"1.5\n", 0},           {"12\n", 1},
        {"480\n", 2},           {"5000\n", 3},
        {"10000\n", 3},         {"20000\n", 3},
        {"48\n", std::nullopt}, {"unknown\n", std::nullopt},
        {"", std::nullopt},     {"1.", std::nullopt},
        {"4800", std::nullopt}};
    for (const auto& [text, speed] : speeds) {
        EXPECT_EQ(parseSpeed(text), speed) << text;
    }
    EXPECT_EQ(parseConfigurationValue(""), 0);  // not configured
    EXPECT_EQ(parseConfigurationValue("\n"), 0);
    EXPECT_EQ(parseConfigurationValue("2\n"), 2);
    EXPECT_EQ(parseConfigurationValue("256\n"), std::nullopt);
    EXPECT_EQ(parseConfigurationValue("1x\n"), std::nullopt);
}

TEST(SysfsText, CachedStringsBecomeStringDescriptors) {
    // The conversion of the cached text itself: tests/base/utf_text_test.cpp.
    EXPECT_EQ(makeStringDescriptor(utf8ToUtf16("Gr\xC3\xBC\xC3\x9F")),
              hexBytes("0A 03 47 00 72 00 FC 00 DF 00"));
    EXPECT_EQ(makeStringDescriptor(u"Hi"), hexBytes("06 03 48 00 69 00"));
    EXPECT_EQ(makeStringDescriptor(u""), hexBytes("02 03"));
    const auto longest = makeStringDescriptor(std::u16string(200, u'x'));
    EXPECT_EQ(longest.size(), 254u);
    EXPECT_EQ(longest[0], 254);
    // 125 units and then a pair: the pair does not fit whole and is left out.
    const auto cut = makeStringDescriptor(std::u16string(125, u'x') + u"\U0001F50C");
    EXPECT_EQ(cut[0], 2 + 125 * 2);
}

TEST(SysfsDescriptors, SetsAreSplitAsTheKernelKeptThem) {
    const auto device = test::deviceDescriptor({.idVendor = 0x1234,
                                                .idProduct = 0x5678,
                                                .iManufacturer = 1,
                                                .iProduct = 2,
                                                .iSerialNumber = 3,
                                                .bNumConfigurations = 2});
    const auto first = test::configurationSet(
        1, 0,
        {test::interfaceDescriptor(0, 0, 2, 3, 0), test::endpointDescriptor(0x81, 3, 8),
         test::endpointDescriptor(0x02, 3, 8)});
    const auto second = test::configurationSet(2, 0, {test::interfaceDescriptor(0, 0, 0, 0xFF, 0)});
    auto sets = splitDescriptors(test::join({device, first, second}));
    ASSERT_TRUE(sets);
    EXPECT_EQ(std::vector<std::uint8_t>(sets->device.begin(), sets->device.end()), device);
    ASSERT_EQ(sets->configurations.size(), 2u);
    EXPECT_EQ(sets->configurations[0], first);
    EXPECT_EQ(sets->configurations[1], second);

    // The kernel stops a set at a descriptor that does not fit; the next set
    // begins right after what it kept, although the header says more.
    auto broken = first;
    broken[18] = 0;  // the endpoint's bLength
    const auto kept = std::vector<std::uint8_t>(broken.begin(), broken.begin() + 18);
    sets = splitDescriptors(test::join({device, kept, second}));
    ASSERT_TRUE(sets);
    ASSERT_EQ(sets->configurations.size(), 2u);
    EXPECT_EQ(sets->configurations[0], kept);
    EXPECT_EQ(totalLength(sets->configurations[0]), first.size());
    EXPECT_EQ(sets->configurations[1], second);

    // A file that ends inside a set keeps the whole descriptors before the end.
    const auto file = test::join({device, first});
    sets = splitDescriptors(std::span(file).first(file.size() - 3));
    ASSERT_TRUE(sets);
    ASSERT_EQ(sets->configurations.size(), 1u);
    EXPECT_EQ(sets->configurations[0].size(), 25u);

    // No device descriptor, no sets; a bad header ends the sets.
    EXPECT_FALSE(splitDescriptors(std::span(device).first(17)));
    auto notDevice = device;
    notDevice[1] = 0x02;
    EXPECT_FALSE(splitDescriptors(notDevice));
    auto badHeader = second;
    badHeader[0] = 8;
    sets = splitDescriptors(test::join({device, first, badHeader}));
    ASSERT_TRUE(sets);
    EXPECT_EQ(sets->configurations.size(), 1u);
    // Never more sets than the device descriptor announces.
    auto oneOnly = device;
    oneOnly[17] = 1;
    EXPECT_EQ(splitDescriptors(test::join({oneOnly, first, second}))->configurations.size(), 1u);
}

}  // namespace
}  // namespace kavrolen::sysfs
