// SPDX-License-Identifier: Apache-2.0
// The checker's rules, one malformed descriptor set per rule: each set breaks
// one rule and must give exactly its finding, at the right offsets.
#include "checker/descriptor_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "test_support.h"

// The fixtures name only the fields they change (designated initializers).
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace kavrolen::check {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes hex(const char* text) {
    return test::hexBytes(text);
}

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) {
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

Bytes repeat(std::size_t n, const std::function<Bytes(std::size_t)>& part) {
    Bytes all;
    for (std::size_t i = 0; i < n; ++i) {
        const Bytes p = part(i);
        all.insert(all.end(), p.begin(), p.end());
    }
    return all;
}

// A device descriptor: bcdUSB, class triple, bMaxPacketSize0, strings,
// bNumConfigurations.
struct Dev {
    std::uint16_t bcdUsb = 0x0200;
    std::uint8_t cls = 0, sub = 0, proto = 0;
    std::uint8_t packetSize0 = 64;
    std::uint8_t manufacturer = 0, product = 0, serial = 0;
    std::uint8_t configurations = 1;
};
Bytes device(const Dev& d) {
    return {18,
            0x01,
            static_cast<std::uint8_t>(d.bcdUsb),
            static_cast<std::uint8_t>(d.bcdUsb >> 8),
            d.cls,
            d.sub,
            d.proto,
            d.packetSize0,
            0x56,
            0x4B,
            0x01,
            0x00,
            0x00,
            0x01,
            d.manufacturer,
            d.product,
            d.serial,
            d.configurations};
}
const Bytes kDevice20 = device({});
const Bytes kDeviceLow = device({.bcdUsb = 0x0110, .packetSize0 = 8});
const Bytes kDevice30 = device({.bcdUsb = 0x0300, .packetSize0 = 9});
const Bytes kDeviceIad = device({.cls = 0xEF, .sub = 0x02, .proto = 0x01});

// A configuration (or, with type 0x07, other speed configuration) descriptor
// followed by `body`; wTotalLength counts them unless given.
struct Cfg {
    std::uint8_t numInterfaces = 1;
    std::uint8_t value = 1;
    std::uint8_t attributes = 0x80;
    std::uint8_t maxPower = 0x32;
    std::optional<std::uint16_t> total;
    std::uint8_t type = 0x02;
    std::uint8_t string = 0;
};
Bytes config(const Bytes& body, const Cfg& c = {}) {
    const std::uint16_t total = c.total.value_or(static_cast<std::uint16_t>(9 + body.size()));
    Bytes b = {9,
               c.type,
               static_cast<std::uint8_t>(total),
               static_cast<std::uint8_t>(total >> 8),
               c.numInterfaces,
               c.value,
               c.string,
               c.attributes,
               c.maxPower};
    // Reserved up front: GCC 12 at -O3 misjudges the bounds of growing a
    // vector of nine bytes by the insert.
    b.reserve(b.size() + body.size());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes iface(std::uint8_t number, std::uint8_t alternate, std::uint8_t endpoints,
            std::uint8_t cls = 0xFF, std::uint8_t sub = 0, std::uint8_t proto = 0,
            std::uint8_t string = 0) {
    return {9, 0x04, number, alternate, endpoints, cls, sub, proto, string};
}

Bytes ep(std::uint8_t address, std::uint8_t attributes, std::uint16_t maxPacket,
         std::uint8_t interval) {
    return {7,
            0x05,
            address,
            attributes,
            static_cast<std::uint8_t>(maxPacket),
            static_cast<std::uint8_t>(maxPacket >> 8),
            interval};
}

Bytes companion(std::uint8_t burst, std::uint8_t attributes, std::uint16_t bytesPerInterval) {
    return {6,
            0x30,
            burst,
            attributes,
            static_cast<std::uint8_t>(bytesPerInterval),
            static_cast<std::uint8_t>(bytesPerInterval >> 8)};
}

Bytes iad(std::uint8_t first, std::uint8_t count) {
    return {8, 0x0B, first, count, 0xFF, 0x00, 0x00, 0x00};
}

// The well-formed configuration the cases vary: one vendor interface with one
// bulk IN endpoint of 64 bytes, for full speed. At offset 0x12 after a device
// descriptor; its interface at 0x1B, its endpoint at 0x24, what follows at 0x2B.
const Bytes kBulk64 = ep(0x81, 0x02, 64, 0);

struct Expected {
    std::string rule;
    std::optional<std::size_t> descriptor;
    std::optional<std::size_t> field;
};

bool operator==(const Expected& a, const Expected& b) {
    return a.rule == b.rule && a.descriptor == b.descriptor && a.field == b.field;
}

void PrintTo(const Expected& e, std::ostream* os) {
    *os << e.rule << " @" << (e.descriptor ? std::to_string(*e.descriptor) : "-") << "/"
        << (e.field ? std::to_string(*e.field) : "-");
}

std::string describe(const std::vector<Finding>& findings) {
    std::string text;
    for (const Finding& f : findings) {
        text += std::string(ruleInfo(f.rule).id) + " @" +
                (f.descriptorOffset ? std::to_string(*f.descriptorOffset) : "-") + "/" +
                (f.fieldOffset ? std::to_string(*f.fieldOffset) : "-") + ": " + f.message + "\n";
    }
    return text.empty() ? "(none)\n" : text;
}

std::vector<Expected> observed(const std::vector<Finding>& findings) {
    std::vector<Expected> list;
    for (const Finding& f : findings) {
        list.push_back({std::string(ruleInfo(f.rule).id), f.descriptorOffset, f.fieldOffset});
    }
    return list;
}

struct Case {
    const char* name;
    Bytes input;
    std::optional<UsbSpeed> speed;
    std::vector<Expected> expected;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

constexpr auto kLow = UsbSpeed::Low;
constexpr auto kFull = UsbSpeed::Full;
constexpr auto kHigh = UsbSpeed::High;
constexpr auto kSuper = UsbSpeed::Super;
constexpr auto kSuperPlus = UsbSpeed::SuperPlus;

std::vector<Case> ruleCases() {
    const Bytes hidDescriptor = hex("09 21 11 01 00 01 22 41 00");
    const Bytes intIn = ep(0x81, 0x03, 8, 10);
    return {
        // Framing.
        {"DescriptorRunsPastTheSet",
         cat({kDevice20, config(cat({iface(0, 0, 1), kBulk64, hex("05 41 00 00")}))}),
         kFull,
         {{"descriptor.length", 0x2B, 0x2B}}},
        {"EndpointShorterThanItsType",
         cat({kDevice20, config(cat({iface(0, 0, 1), hex("06 05 81 02 40 00")}))}),
         kFull,
         {{"descriptor.minimum-length", 0x24, 0x24}}},
        {"InterfaceLongerThanItsType",
         cat({kDevice20, config(cat({hex("0A 04 00 00 01 FF 00 00 00 00"), kBulk64}))}),
         kFull,
         {{"descriptor.extended-length", 0x1B, 0x1B}}},
        {"DeviceDescriptorInsideAConfiguration",
         cat({kDevice20, config(cat({iface(0, 0, 1), kBulk64, kDevice20}))}),
         kFull,
         {{"descriptor.unexpected", 0x2B, 0x2C}}},
        {"DescriptorsThatBelongToNoBuffer",
         cat({kDevice20, kBulk64, config(cat({iface(0, 0, 1), kBulk64}))}),
         kFull,
         {{"input.outside-buffers", 0x12, std::nullopt}}},
        // Device and qualifier.
        {"PacketSize0NotAllowedAtFullSpeed",
         device({.packetSize0 = 7}),
         kFull,
         {{"device.max-packet-size0", 0x00, 0x07}}},
        {"HighSpeedDeviceOfUsb11",
         device({.bcdUsb = 0x0110}),
         kHigh,
         {{"device.bcd-usb", 0x00, 0x02}}},
        {"NoConfigurations",
         device({.configurations = 0}),
         kFull,
         {{"device.num-configurations", 0x00, 0x11}}},
        {"NineConfigurations",
         device({.configurations = 9}),
         kFull,
         {{"device.too-many-configurations", 0x00, 0x11}}},
        {"QualifierWithReservedByte",
         cat({kDevice20, hex("0A 06 00 02 00 00 00 40 01 01")}),
         kHigh,
         {{"qualifier.fields", 0x12, 0x1B}}},
        {"QualifierOfAnotherRelease",
         cat({kDevice20, hex("0A 06 01 02 00 00 00 40 01 00")}),
         kHigh,
         {{"qualifier.consistency", 0x12, 0x14}}},
        // QEMU's high-speed HID devices give their qualifier bcdUSB 1.00: no
        // rule requires 2.00 there, so it is inconsistent but no error.
        {"QualifierOfUsb10AsQemuGivesIt",
         cat({kDevice20, hex("0A 06 00 01 00 00 00 08 01 00")}),
         kHigh,
         {{"qualifier.consistency", 0x12, 0x14}}},
        {"QualifierOfAUsb11Device",
         cat({kDeviceLow, hex("0A 06 00 02 00 00 00 40 01 00")}),
         kFull,
         {{"qualifier.unexpected", 0x12, std::nullopt}}},
        {"OtherSpeedSetOfAUsb11Device",
         cat({device({.bcdUsb = 0x0110}), config(cat({iface(0, 0, 1), intIn}), {.type = 0x07})}),
         kFull,
         {{"other-speed.unexpected", 0x12, std::nullopt}}},
        // Configuration header.
        {"TotalLengthLeavesOutTheEndpoint",
         cat({kDevice20, config(iface(0, 0, 0)), kBulk64}),
         kFull,
         {{"configuration.total-length", 0x12, 0x14}}},
        {"TotalLengthBeyondTheInput",
         cat({kDevice20, config(cat({iface(0, 0, 1), kBulk64}), {.total = 30})}),
         kFull,
         {{"configuration.total-length", 0x12, 0x14}}},
        {"OneInterfaceOfTwo",
         cat({kDevice20, config(cat({iface(0, 0, 1), kBulk64}), {.numInterfaces = 2})}),
         kFull,
         {{"configuration.num-interfaces", 0x12, 0x16}}},
        {"ThirtyThreeInterfaces",
         cat({kDevice20,
              config(repeat(33, [](std::size_t i) { return iface(std::uint8_t(i), 0, 0); }),
                     {.numInterfaces = 33})}),
         kFull,
         {{"configuration.too-many-interfaces", 0x12, 0x16}}},
        {"AttributesWithoutBit7",
         cat({kDevice20, config(cat({iface(0, 0, 1), kBulk64}), {.attributes = 0x40})}),
         kFull,
         {{"configuration.attributes", 0x12, 0x19}}},
        {"AttributesWithAReservedBit",
         cat({kDevice20, config(cat({iface(0, 0, 1), kBulk64}), {.attributes = 0x81})}),
         kFull,
         {{"configuration.attributes", 0x12, 0x19}}},
        {"PowerAbove500mA",
         cat({kDevice20, config(cat({iface(0, 0, 1), kBulk64}), {.maxPower = 0xFB})}),
         kFull,
         {{"configuration.max-power", 0x12, 0x1A}}},
        {"ConfigurationValue0",
         cat({kDevice20, config(cat({iface(0, 0, 1), kBulk64}), {.value = 0})}),
         kFull,
         {{"configuration.value", 0x12, 0x17}}},
        {"TwoConfigurationsOfOneValue",
         cat({device({.configurations = 2}), config(iface(0, 0, 0)), config(iface(0, 0, 0))}),
         kFull,
         {{"configuration.value", 0x24, 0x29}}},
        // Interfaces.
        {"InterfaceNumberedFrom1",
         cat({kDevice20, config(cat({iface(1, 0, 1), kBulk64}))}),
         kFull,
         {{"interface.number", 0x12, 0x16}, {"interface.number", 0x1B, 0x1D}}},
        {"AlternateSettingsWithAGap",
         cat({kDevice20, config(cat({iface(0, 0, 0), iface(0, 2, 1), kBulk64}))}),
         kFull,
         {{"interface.alternate-setting", 0x1B, 0x1E}}},
        {"AlternateSettingTwice",
         cat({kDevice20, config(cat({iface(0, 0, 1), kBulk64, iface(0, 0, 0)}))}),
         kFull,
         {{"interface.duplicate-alternate", 0x2B, 0x2E}}},
        {"OneEndpointOfTwo",
         cat({kDevice20, config(cat({iface(0, 0, 2), kBulk64}))}),
         kFull,
         {{"interface.num-endpoints", 0x1B, 0x1F}}},
        {"AHundredAndTwentyNineAlternates",
         cat({kDevice20,
              config(repeat(129, [](std::size_t i) { return iface(0, std::uint8_t(i), 0); }))}),
         kFull,
         {{"interface.too-many-alternates", 0x1B, 0x1E}}},
        // Endpoints.
        {"EndpointZero",
         cat({kDevice20, config(cat({iface(0, 0, 1), ep(0x80, 0x02, 64, 0)}))}),
         kFull,
         {{"endpoint.address", 0x24, 0x26}}},
        {"EndpointTwice",
         cat({kDevice20, config(cat({iface(0, 0, 2), kBulk64, kBulk64}))}),
         kFull,
         {{"endpoint.duplicate-address", 0x2B, 0x2D}}},
        {"EndpointOfAnotherInterface",
         cat({kDevice20,
              config(cat({iface(0, 0, 1), kBulk64, iface(1, 0, 1), ep(0x81, 0x03, 8, 10)}),
                     {.numInterfaces = 2})}),
         kFull,
         {{"endpoint.duplicate-address", 0x34, 0x36}}},
        {"BulkEndpointAtLowSpeed",
         cat({kDeviceLow, config(cat({iface(0, 0, 1), ep(0x81, 0x02, 8, 0)}))}),
         kLow,
         {{"endpoint.transfer-type", 0x24, 0x27}}},
        {"BulkEndpointWithSynchronizationBits",
         cat({kDevice20, config(cat({iface(0, 0, 1), ep(0x81, 0x06, 64, 0)}))}),
         kFull,
         {{"endpoint.attributes", 0x24, 0x27}}},
        {"HighSpeedBulkPacketAtFullSpeed",
         cat({kDevice20, config(cat({iface(0, 0, 1), ep(0x81, 0x02, 512, 0)}))}),
         kFull,
         {{"endpoint.max-packet-size", 0x24, 0x28}}},
        {"FullSpeedBulkPacketAtHighSpeed",
         cat({kDevice20, config(cat({iface(0, 0, 1), kBulk64}))}),
         kHigh,
         {{"endpoint.max-packet-size", 0x24, 0x28}}},
        {"HighBandwidthPacketTooSmallForItsTransactions",
         cat({kDevice20, config(cat({iface(0, 0, 0), iface(0, 1, 1), ep(0x81, 0x05, 0x1200, 1)}))}),
         kHigh,
         {{"endpoint.max-packet-size", 0x2D, 0x31}}},
        {"InterruptEndpointOfNoBytes",
         cat({kDevice20, config(cat({iface(0, 0, 1), ep(0x81, 0x03, 0, 10)}))}),
         kFull,
         {{"endpoint.zero-max-packet-size", 0x24, 0x28}}},
        {"IsochronousBandwidthInTheDefaultSetting",
         cat({kDevice20, config(cat({iface(0, 0, 1), ep(0x81, 0x05, 256, 1)}))}),
         kFull,
         {{"endpoint.isochronous-default-setting", 0x24, 0x28}}},
        {"InterruptEndpointPolledNever",
         cat({kDevice20, config(cat({iface(0, 0, 1), ep(0x81, 0x03, 8, 0)}))}),
         kFull,
         {{"endpoint.interval", 0x24, 0x2A}}},
        {"HighSpeedInterruptIntervalInFrames",
         cat({kDevice20, config(cat({iface(0, 0, 1), ep(0x81, 0x03, 8, 32)}))}),
         kHigh,
         {{"endpoint.interval", 0x24, 0x2A}}},
        {"LowSpeedInterruptEveryMillisecond",
         cat({kDeviceLow, config(cat({iface(0, 0, 1), ep(0x81, 0x03, 8, 1)}))}),
         kLow,
         {{"endpoint.low-speed-interval", 0x24, 0x2A}}},
        // SuperSpeed endpoint companions.
        {"SuperSpeedEndpointWithoutCompanion",
         cat({kDevice30, config(cat({iface(0, 0, 1), ep(0x81, 0x02, 1024, 0)}))}),
         kSuper,
         {{"ss-companion.missing", 0x24, std::nullopt}}},
        {"BurstOf17Packets",
         cat({kDevice30,
              config(cat({iface(0, 0, 1), ep(0x81, 0x02, 1024, 0), companion(16, 0, 0)}))}),
         kSuper,
         {{"ss-companion.max-burst", 0x2B, 0x2D}}},
        {"MoreThan65536Streams",
         cat({kDevice30,
              config(cat({iface(0, 0, 1), ep(0x81, 0x02, 1024, 0), companion(0, 17, 0)}))}),
         kSuper,
         {{"ss-companion.attributes", 0x2B, 0x2E}}},
        {"InterruptBytesPerIntervalAboveItsPackets",
         cat({kDevice30, config(cat({iface(0, 0, 1), ep(0x81, 0x03, 8, 1), companion(0, 0, 16)}))}),
         kSuper,
         {{"ss-companion.bytes-per-interval", 0x2B, 0x2F}}},
        // The notification endpoint of some gadget functions: 10-byte packets,
        // no bandwidth.
        {"CompanionReservesNothingForAPeriodicEndpoint",
         cat({kDevice30, config(cat({iface(0, 0, 1), ep(0x85, 0x03, 10, 9), companion(0, 0, 0)}))}),
         kSuper,
         {{"ss-companion.zero-bytes-per-interval", 0x2B, 0x2F}}},
        {"CompanionAtFullSpeed",
         cat({kDevice20, config(cat({iface(0, 0, 1), kBulk64, companion(0, 0, 0)}))}),
         kFull,
         {{"ss-companion.misplaced", 0x2B, std::nullopt}}},
        {"IsochronousCompanionAnnouncedButMissing",
         cat({device({.bcdUsb = 0x0310, .packetSize0 = 9}),
              config(cat({iface(0, 0, 0), iface(0, 1, 1), ep(0x81, 0x05, 1024, 1),
                          companion(0, 0x80, 1024)}))}),
         kSuperPlus,
         {{"ssp-isoc-companion.missing", 0x34, 0x37}}},
        // Interface associations.
        {"AssociationBeyondTheInterfaces",
         cat({kDeviceIad, config(cat({iad(0, 2), iface(0, 0, 1), kBulk64}))}),
         kFull,
         {{"iad.range", 0x1B, 0x1E}}},
        {"AssociationBeforeAnotherInterface",
         cat({kDeviceIad,
              config(cat({iad(1, 1), iface(0, 0, 0), iface(1, 0, 0)}), {.numInterfaces = 2})}),
         kFull,
         {{"iad.position", 0x1B, 0x1D}}},
        {"AssociationWithoutTheMultiInterfaceClass",
         cat({kDevice20, config(cat({iad(0, 1), iface(0, 0, 1), kBulk64}))}),
         kFull,
         {{"iad.device-class", 0x00, 0x04}}},
        {"SeventeenAssociations",
         cat({kDeviceIad,
              config(repeat(17,
                            [](std::size_t i) {
                                return cat({iad(std::uint8_t(i), 1), iface(std::uint8_t(i), 0, 0)});
                            }),
                     {.numInterfaces = 17})}),
         kFull,
         {{"iad.too-many", 0x12 + 9 + 16 * 17, std::nullopt}}},
        // Strings: the input's string descriptors are indexes 0, 1, ...
        {"ProductStringTheDeviceLacks",
         cat({device({.product = 2}), hex("04 03 09 04"), hex("04 03 41 00")}),
         kFull,
         {{"string.index", 0x00, 0x0F}}},
        {"StringOfOddLength",
         cat({kDevice20, hex("04 03 09 04"), hex("05 03 41 00 42")}),
         kFull,
         {{"string.length", 0x16, 0x16}}},
        {"EmptyLanguageList",
         cat({kDevice20, hex("02 03")}),
         kFull,
         {{"string.language-list", 0x12, 0x12}}},
        {"LanguageIdZero",
         cat({kDevice20, hex("06 03 09 04 00 00")}),
         kFull,
         {{"string.language-list", 0x12, 0x16}}},
        // HID.
        {"HidInterfaceWithoutHidDescriptor",
         cat({kDevice20, config(cat({iface(0, 0, 1, 0x03), intIn}))}),
         kFull,
         {{"hid.descriptor", 0x1B, std::nullopt}}},
        {"HidDescriptorOfTwoClassDescriptorsInNineBytes",
         cat({kDevice20,
              config(cat({iface(0, 0, 1, 0x03), hex("09 21 11 01 00 02 22 41 00"), intIn}))}),
         kFull,
         {{"hid.descriptor", 0x24, 0x24}}},
        {"HidDescriptorAfterTheEndpoint",
         cat({kDevice20, config(cat({iface(0, 0, 1, 0x03), intIn, hidDescriptor}))}),
         kFull,
         {{"hid.position", 0x2B, std::nullopt}}},
        {"HidInterfaceWithOnlyAnOutEndpoint",
         cat({kDevice20,
              config(cat({iface(0, 0, 1, 0x03), hidDescriptor, ep(0x01, 0x03, 8, 10)}))}),
         kFull,
         {{"hid.interrupt-in", 0x1B, std::nullopt}}},
        // CDC.
        {"CdcUnionBeforeTheHeader",
         cat({kDevice20, config(cat({iface(0, 0, 1, 0x02, 0x02), hex("05 24 06 00 01"), intIn,
                                     iface(1, 0, 0, 0x0A)}),
                                {.numInterfaces = 2})}),
         kFull,
         {{"cdc.header", 0x24, 0x26}}},
        {"CdcUnionOfAMissingInterface",
         cat({kDevice20, config(cat({iface(0, 0, 1, 0x02, 0x02), hex("05 24 00 10 01"),
                                     hex("05 24 06 00 05"), intIn, iface(1, 0, 0, 0x0A)}),
                                {.numInterfaces = 2})}),
         kFull,
         {{"cdc.union", 0x29, 0x2D}}},
        // Audio Control header.
        {"AudioHeaderCountsAByteTooMany",
         cat({kDevice20, config(cat({iface(0, 0, 0, 0x01, 0x01), hex("09 24 01 00 01 0A 00 01 01"),
                                     iface(1, 0, 0, 0x01, 0x02)}),
                                {.numInterfaces = 2})}),
         kFull,
         {{"audio.header-total-length", 0x24, 0x29}}},
        {"AudioHeaderListsAVendorInterface",
         cat({kDevice20, config(cat({iface(0, 0, 0, 0x01, 0x01), hex("09 24 01 00 01 09 00 01 01"),
                                     iface(1, 0, 0, 0xFF)}),
                                {.numInterfaces = 2})}),
         kFull,
         {{"audio.interface-collection", 0x24, 0x2C}}},
        // BOS.
        {"BosTotalLengthBeyondTheInput",
         cat({device({.bcdUsb = 0x0201}), hex("05 0F 0D 00 01"), hex("07 10 02 02 00 00 00")}),
         kHigh,
         {{"bos.total-length", 0x12, 0x14}}},
        {"BosCountsTwoCapabilitiesOfOne",
         cat({device({.bcdUsb = 0x0201}), hex("05 0F 0C 00 02"), hex("07 10 02 02 00 00 00")}),
         kHigh,
         {{"bos.capability-count", 0x12, 0x16}}},
        {"BosHoldsAnotherDescriptorType",
         cat({device({.bcdUsb = 0x0201}), hex("05 0F 0C 00 01"), hex("07 11 02 02 00 00 00")}),
         kHigh,
         {{"bos.capability", 0x17, 0x18}}},
        {"SuperSpeedDeviceWithoutSuperSpeedCapability",
         cat({kDevice30, hex("05 0F 0C 00 01"), hex("07 10 02 02 00 00 00")}),
         kSuper,
         {{"bos.required-capability", 0x12, std::nullopt}}},
        {"BosOfAUsb20Device",
         cat({kDevice20, hex("05 0F 0C 00 01"), hex("07 10 02 02 00 00 00")}),
         kHigh,
         {{"bos.unexpected", 0x12, std::nullopt}}},
    };
}

class RuleCase : public testing::TestWithParam<Case> {};

TEST_P(RuleCase, GivesExactlyItsFinding) {
    const Case& c = GetParam();
    const std::vector<Finding> findings =
        checkRawDescriptors(ByteView(c.input.data(), c.input.size()), c.speed);
    EXPECT_EQ(observed(findings), c.expected) << describe(findings);
    for (const Finding& f : findings) {
        EXPECT_FALSE(f.message.empty());
        EXPECT_FALSE(f.reference.empty());
        EXPECT_EQ(f.severity, ruleInfo(f.rule).severity);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, RuleCase, testing::ValuesIn(ruleCases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// Without a speed, a value that depends on it is an error only when no speed
// still possible accepts it: bcdUSB allows speeds, bMaxPacketSize0 and
// companions narrow them.
std::vector<Case> unknownSpeedCases() {
    const Bytes bulk512 = ep(0x81, 0x02, 512, 0);
    const Bytes bulk1024 = ep(0x81, 0x02, 1024, 0);
    return {
        {"HighSpeedBulkOfAUsb20Device",
         cat({kDevice20, config(cat({iface(0, 0, 1), bulk512}))}),
         std::nullopt,
         {}},
        {"HighSpeedBulkOfAUsb11Device",
         cat({device({.bcdUsb = 0x0110}), config(cat({iface(0, 0, 1), bulk512}))}),
         std::nullopt,
         {{"endpoint.max-packet-size", 0x24, 0x28}}},
        {"PacketSize0Of8RulesOutHighSpeed",
         cat({device({.packetSize0 = 8}), config(cat({iface(0, 0, 1), bulk512}))}),
         std::nullopt,
         {{"endpoint.max-packet-size", 0x24, 0x28}}},
        {"FrameIntervalAllowedAtFullSpeed",
         cat({kDevice20, config(cat({iface(0, 0, 1), ep(0x81, 0x03, 8, 32)}))}),
         std::nullopt,
         {}},
        {"PacketSize0Of9MeansSuperSpeed",
         cat({kDevice30, config(cat({iface(0, 0, 1), bulk1024}))}),
         std::nullopt,
         {{"ss-companion.missing", 0x24, std::nullopt}}},
        {"Usb30DeviceDescribedForHighSpeed",
         cat({device({.bcdUsb = 0x0300}), config(cat({iface(0, 0, 1), bulk512}))}),
         std::nullopt,
         {}},
        {"CompanionsOfADeviceThatCannotRunAtSuperSpeed",
         cat({kDevice20, config(cat({iface(0, 0, 1), bulk512, companion(0, 0, 0)}))}),
         std::nullopt,
         {{"ss-companion.misplaced", 0x2B, std::nullopt}}},
        {"CompanionsMakeASetWithoutDeviceASuperSpeedOne",
         config(cat({iface(0, 0, 1), bulk512, companion(0, 0, 0)})),
         std::nullopt,
         {{"endpoint.max-packet-size", 0x12, 0x16}}},
        {"PowerOf500mAIsTooMuchAtSuperSpeed",
         cat({kDevice30,
              config(cat({iface(0, 0, 1), bulk1024, companion(0, 0, 0)}), {.maxPower = 0xFA})}),
         std::nullopt,
         {{"configuration.max-power", 0x12, 0x1A}}},
        {"OtherSpeedSetJudgedAtTheOtherSpeed",
         cat({kDevice20, hex("0A 06 00 02 00 00 00 40 01 00"),
              config(cat({iface(0, 0, 1), bulk512})),
              config(cat({iface(0, 0, 1), bulk512}), {.type = 0x07})}),
         UsbSpeed::High,
         {{"endpoint.max-packet-size", 0x47, 0x4B}}},
    };
}

INSTANTIATE_TEST_SUITE_P(Speeds, RuleCase, testing::ValuesIn(unknownSpeedCases()),
                         [](const testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.name);
                         });

// ---- Both sides of every limit ------------------------------------------------
//
// For each rule with a limit, a value at the limit (no finding) and the first
// value past it (the finding), one table per family of rules.

// One endpoint in alternate setting 0 (at 0x24: wMaxPacketSize at 0x28,
// bInterval at 0x2A), or in alternate setting 1 as an isochronous endpoint
// needs (at 0x2D: 0x31, 0x33), after the device descriptor given.
Bytes oneEndpoint(const Bytes& dev, const Bytes& endpoint) {
    return cat({dev, config(cat({iface(0, 0, 1), endpoint}))});
}
Bytes inAlternate1(const Bytes& dev, const Bytes& endpoint) {
    return cat({dev, config(cat({iface(0, 0, 0), iface(0, 1, 1), endpoint}))});
}
// A SuperSpeed endpoint and its companion (at 0x2B) in alternate setting 1.
Bytes superSpeedEndpoint(const Bytes& endpoint, const Bytes& comp) {
    return cat({kDevice30, config(cat({iface(0, 0, 0), iface(0, 1, 1), endpoint, comp}))});
}

std::vector<Case> deviceBoundaries() {
    return {
        {"LowSpeedPacketSize0Of8", device({.bcdUsb = 0x0110, .packetSize0 = 8}), kLow, {}},
        {"LowSpeedPacketSize0Of16",
         device({.bcdUsb = 0x0110, .packetSize0 = 16}),
         kLow,
         {{"device.max-packet-size0", 0x00, 0x07}}},
        {"FullSpeedPacketSize0Of8", device({.packetSize0 = 8}), kFull, {}},
        {"FullSpeedPacketSize0Of64", device({.packetSize0 = 64}), kFull, {}},
        {"FullSpeedPacketSize0Of128",
         device({.packetSize0 = 128}),
         kFull,
         {{"device.max-packet-size0", 0x00, 0x07}}},
        {"HighSpeedPacketSize0Of64", device({}), kHigh, {}},
        {"HighSpeedPacketSize0Of32",
         device({.packetSize0 = 32}),
         kHigh,
         {{"device.max-packet-size0", 0x00, 0x07}}},
        {"SuperSpeedPacketSize0Of9", kDevice30, kSuper, {}},
        {"SuperSpeedPacketSize0Of8",
         device({.bcdUsb = 0x0300, .packetSize0 = 8}),
         kSuper,
         {{"device.max-packet-size0", 0x00, 0x07}}},
        {"HighSpeedOfUsb200", device({.bcdUsb = 0x0200}), kHigh, {}},
        {"HighSpeedOfUsb1FF", device({.bcdUsb = 0x01FF}), kHigh, {{"device.bcd-usb", 0x00, 0x02}}},
        {"SuperSpeedOfUsb300", kDevice30, kSuper, {}},
        {"SuperSpeedOfUsb2FF",
         device({.bcdUsb = 0x02FF, .packetSize0 = 9}),
         kSuper,
         {{"device.bcd-usb", 0x00, 0x02}}},
        {"SuperSpeedPlusOfUsb310", device({.bcdUsb = 0x0310, .packetSize0 = 9}), kSuperPlus, {}},
        {"SuperSpeedPlusOfUsb300", kDevice30, kSuperPlus, {{"device.bcd-usb", 0x00, 0x02}}},
        {"OneConfiguration", device({.configurations = 1}), kFull, {}},
        {"EightConfigurations", device({.configurations = 8}), kFull, {}},
    };
}

std::vector<Case> configurationBoundaries() {
    const Bytes body = cat({iface(0, 0, 1), kBulk64});
    const Bytes superBody = cat({iface(0, 0, 1), ep(0x81, 0x02, 1024, 0), companion(0, 0, 0)});
    return {
        {"PowerOf500mA", cat({kDevice20, config(body, {.maxPower = 250})}), kFull, {}},
        {"PowerOf502mA",
         cat({kDevice20, config(body, {.maxPower = 251})}),
         kFull,
         {{"configuration.max-power", 0x12, 0x1A}}},
        {"SuperSpeedPowerOf896mA",
         cat({kDevice30, config(superBody, {.maxPower = 112})}),
         kSuper,
         {}},
        {"SuperSpeedPowerOf904mA",
         cat({kDevice30, config(superBody, {.maxPower = 113})}),
         kSuper,
         {{"configuration.max-power", 0x12, 0x1A}}},
        {"SelfPoweredWithRemoteWakeup",
         cat({kDevice20, config(body, {.attributes = 0xE0})}),
         kFull,
         {}},
        {"AttributesWithReservedBit4",
         cat({kDevice20, config(body, {.attributes = 0x90})}),
         kFull,
         {{"configuration.attributes", 0x12, 0x19}}},
        {"ThirtyTwoInterfaces",
         cat({kDevice20,
              config(repeat(32, [](std::size_t i) { return iface(std::uint8_t(i), 0, 0); }),
                     {.numInterfaces = 32})}),
         kFull,
         {}},
        {"ConfigurationValue1", cat({kDevice20, config(body, {.value = 1})}), kFull, {}},
        {"ConfigurationValue255", cat({kDevice20, config(body, {.value = 255})}), kFull, {}},
    };
}

std::vector<Case> interfaceBoundaries() {
    // Fifteen IN and fifteen OUT bulk endpoints: every address there is.
    const Bytes thirty = repeat(30, [](std::size_t i) {
        return ep(std::uint8_t((i < 15 ? 0x81 : 0x01) + i % 15), 0x02, 64, 0);
    });
    return {
        {"ThirtyEndpoints", cat({kDevice20, config(cat({iface(0, 0, 30), thirty}))}), kFull, {}},
        {"ThirtyOneEndpoints",
         cat({kDevice20, config(cat({iface(0, 0, 31), thirty, ep(0x81, 0x02, 64, 0)}))}),
         kFull,
         {{"interface.num-endpoints", 0x1B, 0x1F},
          {"endpoint.duplicate-address", 0x12 + 18 + 30 * 7, 0x12 + 18 + 30 * 7 + 2}}},
        {"AHundredAndTwentyEightAlternates",
         cat({kDevice20,
              config(repeat(128, [](std::size_t i) { return iface(0, std::uint8_t(i), 0); }))}),
         kFull,
         {}},
    };
}

std::vector<Case> endpointBoundaries() {
    const Bytes low = kDeviceLow;
    const Bytes full = kDevice20;
    const Bytes high = kDevice20;
    return {
        // Addresses: endpoints 1 to 15, bits 6..4 reserved.
        {"EndpointIn15", oneEndpoint(full, ep(0x8F, 0x02, 64, 0)), kFull, {}},
        {"EndpointOut1", oneEndpoint(full, ep(0x01, 0x02, 64, 0)), kFull, {}},
        {"EndpointWithBit4",
         oneEndpoint(full, ep(0x90, 0x02, 64, 0)),
         kFull,
         {{"endpoint.address", 0x24, 0x26}}},
        // wMaxPacketSize by speed and transfer type.
        {"LowSpeedInterruptOf8", oneEndpoint(low, ep(0x81, 0x03, 8, 10)), kLow, {}},
        {"LowSpeedInterruptOf9",
         oneEndpoint(low, ep(0x81, 0x03, 9, 10)),
         kLow,
         {{"endpoint.max-packet-size", 0x24, 0x28}}},
        {"FullSpeedBulkOf8", oneEndpoint(full, ep(0x81, 0x02, 8, 0)), kFull, {}},
        {"FullSpeedBulkOf7",
         oneEndpoint(full, ep(0x81, 0x02, 7, 0)),
         kFull,
         {{"endpoint.max-packet-size", 0x24, 0x28}}},
        {"FullSpeedBulkOf65",
         oneEndpoint(full, ep(0x81, 0x02, 65, 0)),
         kFull,
         {{"endpoint.max-packet-size", 0x24, 0x28}}},
        {"FullSpeedInterruptOf64", oneEndpoint(full, ep(0x81, 0x03, 64, 1)), kFull, {}},
        {"FullSpeedInterruptOf65",
         oneEndpoint(full, ep(0x81, 0x03, 65, 1)),
         kFull,
         {{"endpoint.max-packet-size", 0x24, 0x28}}},
        {"FullSpeedIsochronousOf1023", inAlternate1(full, ep(0x81, 0x05, 1023, 1)), kFull, {}},
        {"FullSpeedIsochronousOf1024",
         inAlternate1(full, ep(0x81, 0x05, 1024, 1)),
         kFull,
         {{"endpoint.max-packet-size", 0x2D, 0x31}}},
        {"HighSpeedBulkOf512", oneEndpoint(high, ep(0x81, 0x02, 512, 0)), kHigh, {}},
        {"HighSpeedBulkOf511",
         oneEndpoint(high, ep(0x81, 0x02, 511, 0)),
         kHigh,
         {{"endpoint.max-packet-size", 0x24, 0x28}}},
        {"HighSpeedBulkOf513",
         oneEndpoint(high, ep(0x81, 0x02, 513, 0)),
         kHigh,
         {{"endpoint.max-packet-size", 0x24, 0x28}}},
        {"HighSpeedInterruptOf1024", oneEndpoint(high, ep(0x81, 0x03, 1024, 1)), kHigh, {}},
        {"HighSpeedInterruptOf1025",
         oneEndpoint(high, ep(0x81, 0x03, 1025, 1)),
         kHigh,
         {{"endpoint.max-packet-size", 0x24, 0x28}}},
        {"OneMoreTransactionOf513", inAlternate1(high, ep(0x81, 0x05, 0x0A01, 1)), kHigh, {}},
        {"OneMoreTransactionOf512",
         inAlternate1(high, ep(0x81, 0x05, 0x0A00, 1)),
         kHigh,
         {{"endpoint.max-packet-size", 0x2D, 0x31}}},
        {"TwoMoreTransactionsOf683", inAlternate1(high, ep(0x81, 0x05, 0x12AB, 1)), kHigh, {}},
        {"TwoMoreTransactionsOf682",
         inAlternate1(high, ep(0x81, 0x05, 0x12AA, 1)),
         kHigh,
         {{"endpoint.max-packet-size", 0x2D, 0x31}}},
        {"TwoMoreTransactionsOf1024", inAlternate1(high, ep(0x81, 0x05, 0x1400, 1)), kHigh, {}},
        {"ThreeMoreTransactions",
         inAlternate1(high, ep(0x81, 0x05, 0x1C00, 1)),
         kHigh,
         {{"endpoint.max-packet-size", 0x2D, 0x31}}},
        {"SuperSpeedInterruptOf1024",
         superSpeedEndpoint(ep(0x81, 0x03, 1024, 1), companion(0, 0, 1024)),
         kSuper,
         {}},
        {"SuperSpeedInterruptOf1025",
         superSpeedEndpoint(ep(0x81, 0x03, 1025, 1), companion(0, 0, 1024)),
         kSuper,
         {{"endpoint.max-packet-size", 0x24 + 9, 0x28 + 9}}},
        {"SuperSpeedBurstOf1024",
         superSpeedEndpoint(ep(0x81, 0x03, 1024, 1), companion(1, 0, 2048)),
         kSuper,
         {}},
        {"SuperSpeedBurstOf1023",
         superSpeedEndpoint(ep(0x81, 0x03, 1023, 1), companion(1, 0, 2046)),
         kSuper,
         {{"endpoint.max-packet-size", 0x24 + 9, 0x28 + 9}}},
        // bInterval by speed and transfer type.
        {"FullSpeedInterruptEvery1ms", oneEndpoint(full, ep(0x81, 0x03, 8, 1)), kFull, {}},
        {"FullSpeedInterruptEvery255ms", oneEndpoint(full, ep(0x81, 0x03, 8, 255)), kFull, {}},
        {"HighSpeedInterruptInterval1", oneEndpoint(high, ep(0x81, 0x03, 8, 1)), kHigh, {}},
        {"HighSpeedInterruptInterval16", oneEndpoint(high, ep(0x81, 0x03, 8, 16)), kHigh, {}},
        {"HighSpeedInterruptInterval17",
         oneEndpoint(high, ep(0x81, 0x03, 8, 17)),
         kHigh,
         {{"endpoint.interval", 0x24, 0x2A}}},
        {"HighSpeedInterruptInterval0",
         oneEndpoint(high, ep(0x81, 0x03, 8, 0)),
         kHigh,
         {{"endpoint.interval", 0x24, 0x2A}}},
        {"FullSpeedIsochronousInterval16", inAlternate1(full, ep(0x81, 0x05, 64, 16)), kFull, {}},
        {"FullSpeedIsochronousInterval17",
         inAlternate1(full, ep(0x81, 0x05, 64, 17)),
         kFull,
         {{"endpoint.interval", 0x2D, 0x33}}},
        {"FullSpeedIsochronousInterval0",
         inAlternate1(full, ep(0x81, 0x05, 64, 0)),
         kFull,
         {{"endpoint.interval", 0x2D, 0x33}}},
        {"SuperSpeedInterruptInterval16",
         superSpeedEndpoint(ep(0x81, 0x03, 8, 16), companion(0, 0, 8)),
         kSuper,
         {}},
        {"SuperSpeedInterruptInterval17",
         superSpeedEndpoint(ep(0x81, 0x03, 8, 17), companion(0, 0, 8)),
         kSuper,
         {{"endpoint.interval", 0x24 + 9, 0x2A + 9}}},
        {"HighSpeedBulkIntervalIsNotJudged",
         oneEndpoint(high, ep(0x81, 0x02, 512, 255)),
         kHigh,
         {}},
        {"LowSpeedInterruptEvery10ms", oneEndpoint(low, ep(0x81, 0x03, 8, 10)), kLow, {}},
        {"LowSpeedInterruptEvery9ms",
         oneEndpoint(low, ep(0x81, 0x03, 8, 9)),
         kLow,
         {{"endpoint.low-speed-interval", 0x24, 0x2A}}},
    };
}

std::vector<Case> companionBoundaries() {
    const Bytes bulk = ep(0x81, 0x02, 1024, 0);
    const Bytes interrupt = ep(0x81, 0x03, 8, 1);
    const Bytes isochronous = ep(0x81, 0x05, 1024, 1);
    constexpr std::size_t kAt = 0x2B + 9;  // the companion, after two interfaces
    return {
        {"BurstOf16Packets", superSpeedEndpoint(bulk, companion(15, 0, 0)), kSuper, {}},
        {"BurstOf17PacketsInAlternate1",
         superSpeedEndpoint(bulk, companion(16, 0, 0)),
         kSuper,
         {{"ss-companion.max-burst", kAt, kAt + 2}}},
        {"65536Streams", superSpeedEndpoint(bulk, companion(0, 16, 0)), kSuper, {}},
        {"131072Streams",
         superSpeedEndpoint(bulk, companion(0, 17, 0)),
         kSuper,
         {{"ss-companion.attributes", kAt, kAt + 3}}},
        {"IsochronousMult2", superSpeedEndpoint(isochronous, companion(0, 2, 3072)), kSuper, {}},
        {"IsochronousMult3",
         superSpeedEndpoint(isochronous, companion(0, 3, 3072)),
         kSuper,
         {{"ss-companion.attributes", kAt, kAt + 3}}},
        {"InterruptBytesPerIntervalOfItsPacket",
         superSpeedEndpoint(interrupt, companion(0, 0, 8)),
         kSuper,
         {}},
        {"InterruptBytesPerIntervalAByteTooMany",
         superSpeedEndpoint(interrupt, companion(0, 0, 9)),
         kSuper,
         {{"ss-companion.bytes-per-interval", kAt, kAt + 4}}},
        {"IsochronousBytesPerIntervalOfEveryBurst",
         superSpeedEndpoint(isochronous, companion(1, 2, 6144)),
         kSuper,
         {}},
        {"IsochronousBytesPerIntervalAByteTooMany",
         superSpeedEndpoint(isochronous, companion(1, 2, 6145)),
         kSuper,
         {{"ss-companion.bytes-per-interval", kAt, kAt + 4}}},
    };
}

std::vector<Case> associationAndStringBoundaries() {
    return {
        {"SixteenAssociations",
         cat({kDeviceIad,
              config(repeat(16,
                            [](std::size_t i) {
                                return cat({iad(std::uint8_t(i), 1), iface(std::uint8_t(i), 0, 0)});
                            }),
                     {.numInterfaces = 16})}),
         kFull,
         {}},
        {"AssociationOfTheLastInterface",
         cat({kDeviceIad,
              config(cat({iface(0, 0, 0), iad(1, 1), iface(1, 0, 0)}), {.numInterfaces = 2})}),
         kFull,
         {}},
        {"AssociationOneInterfacePastTheLast",
         cat({kDeviceIad,
              config(cat({iface(0, 0, 0), iad(1, 2), iface(1, 0, 0)}), {.numInterfaces = 2})}),
         kFull,
         {{"iad.range", 0x24, 0x27}}},
        {"EmptyString", cat({device({.product = 1}), hex("04 03 09 04"), hex("02 03")}), kFull, {}},
        {"StringOfOneByte",
         cat({device({.product = 1}), hex("04 03 09 04"), hex("03 03 41")}),
         kFull,
         {{"string.length", 0x16, 0x16}}},
        {"StringIndexOfTheLastString",
         cat({device({.product = 2}), hex("04 03 09 04"), hex("04 03 41 00"), hex("04 03 42 00")}),
         kFull,
         {}},
    };
}

const auto kCaseName = [](const testing::TestParamInfo<Case>& info) {
    return std::string(info.param.name);
};
INSTANTIATE_TEST_SUITE_P(DeviceLimits, RuleCase, testing::ValuesIn(deviceBoundaries()), kCaseName);
INSTANTIATE_TEST_SUITE_P(ConfigurationLimits, RuleCase,
                         testing::ValuesIn(configurationBoundaries()), kCaseName);
INSTANTIATE_TEST_SUITE_P(InterfaceLimits, RuleCase, testing::ValuesIn(interfaceBoundaries()),
                         kCaseName);
INSTANTIATE_TEST_SUITE_P(EndpointLimits, RuleCase, testing::ValuesIn(endpointBoundaries()),
                         kCaseName);
INSTANTIATE_TEST_SUITE_P(CompanionLimits, RuleCase, testing::ValuesIn(companionBoundaries()),
                         kCaseName);
INSTANTIATE_TEST_SUITE_P(AssociationAndStringLimits, RuleCase,
                         testing::ValuesIn(associationAndStringBoundaries()), kCaseName);

}  // namespace
}  // namespace kavrolen::check
