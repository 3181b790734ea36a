// SPDX-License-Identifier: Apache-2.0
// The string scan: languages, the order and uniqueness of entries, the
// descriptors whose string indexes it follows, where its walk stops, and the
// requests it makes for whole devices.
#include "usb/string_scan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>

#include "scripted_usb_model.h"
#include "test_support.h"

namespace kavrolen {
namespace {

using test::deviceDescriptor;
using test::hexBytes;

std::array<std::uint8_t, 18> held(const std::vector<std::uint8_t>& bytes) {
    std::array<std::uint8_t, 18> out{};
    std::copy_n(bytes.begin(), std::min<std::size_t>(bytes.size(), 18), out.begin());
    return out;
}

ConfigurationEntry entryOf(const std::vector<std::uint8_t>& bytes, WnResult status = 0) {
    ConfigurationEntry entry;
    entry.status = status;
    entry.data = bytes;
    entry.length = static_cast<std::uint32_t>(bytes.size());
    return entry;
}

// A descriptor of `length` bytes: type, subtype, zeros, and the given bytes.
std::vector<std::uint8_t> descriptor(std::uint8_t length, std::uint8_t type, std::uint8_t subtype,
                                     std::initializer_list<std::pair<int, std::uint8_t>> bytes) {
    std::vector<std::uint8_t> d(length, 0);
    d[0] = length;
    d[1] = type;
    if (length > 2) {
        d[2] = subtype;
    }
    for (const auto& [at, value] : bytes) {
        d[static_cast<std::size_t>(at)] = value;
    }
    return d;
}

std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (const auto& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

std::vector<std::uint8_t> configurationHeader(std::uint8_t iConfiguration = 0) {
    return {9, 2, 0, 0, 1, 1, iConfiguration, 0x80, 50};
}

std::vector<std::uint8_t> interface(std::uint8_t cls, std::uint8_t subClass,
                                    std::uint8_t iInterface) {
    return {9, 4, 0, 0, 0, cls, subClass, 0, iInterface};
}

struct Scan : ::testing::Test {
    test::ScriptedStack stack;
    WnDevice hub{stack.backend.get()};
    StringScanState state;
    StringList strings;

    void SetUp() override {
        stack.model->addController("hc", "root", 1);
        ASSERT_EQ(hub.open(u"\\\\.\\root"), 0u);
    }
    void scan(const std::vector<std::uint8_t>& device,
              const std::vector<ConfigurationEntry>& configurations) {
        stack.model->log.clear();
        ASSERT_EQ(scanStrings(state, hub, 1, held(device), configurations, strings), 0u);
    }
    // (index, language) of every entry.
    std::vector<std::pair<int, int>> keys() const {
        std::vector<std::pair<int, int>> k;
        for (const auto& e : strings) {
            k.emplace_back(e.index, e.languageId);
        }
        return k;
    }
    // The string indexes requested, other than 0 and 0xEE, in order.
    std::vector<int> requestedIndexes() const {
        std::vector<int> indexes;
        for (const std::string& entry : stack.model->logged("desc root 1 03")) {
            const int index =
                std::stoi(entry.substr(std::string("desc root 1 03").size(), 2), nullptr, 16);
            if (index != 0 && index != 0xEE) {
                indexes.push_back(index);
            }
        }
        return indexes;
    }
};

TEST_F(Scan, EveryIndexInEveryLanguageStoredOnceInOrderOfFirstFetch) {
    auto& m = *stack.model;
    m.setDescriptor("root", 1, 0x0300, 0, hexBytes("06 03 09 04 07 04"));
    for (std::uint16_t language : {0x0409, 0x0407}) {
        m.addString("root", 1, 1, language, u"Maker");
        m.addString("root", 1, 4, language, u"Config");
        m.addString("root", 1, 5, language, u"Interface");
        m.addString("root", 1, 7, language, u"Other speed interface");
    }
    m.addString("root", 1, 2, 0x0409, u"Product");
    m.addString("root", 1, 0xEE, 0x0409, u"MSFT100");

    const auto device = deviceDescriptor({.iManufacturer = 1, .iProduct = 2, .iSerialNumber = 3});
    const auto configuration = joined({configurationHeader(4), interface(0xFF, 0, 5),
                                       interface(0xFF, 0, 5), interface(0xFF, 0, 0)});
    const auto failed = entryOf(joined({configurationHeader(6)}), wn_error::kGenFailure);
    const auto otherSpeed =
        entryOf(joined({{9, 7, 0, 0, 1, 1, 8, 0x80, 50}, interface(0xFF, 0, 7)}));
    scan(device, {entryOf(configuration), failed, otherSpeed});

    const std::vector<std::pair<int, int>> expected = {
        {0, 0},      {1, 0x0409}, {1, 0x0407}, {2, 0x0409}, {4, 0x0409},   {4, 0x0407},
        {5, 0x0409}, {5, 0x0407}, {7, 0x0409}, {7, 0x0407}, {0xEE, 0x0409}};
    EXPECT_EQ(keys(), expected);
    EXPECT_EQ(strings[0].text, (std::u16string{0x0409, 0x0407}));
    EXPECT_EQ(strings[7].text, u"Interface");
    // A repeated index is asked for again in each language; a failed
    // configuration and the other speed descriptor itself are not scanned.
    EXPECT_EQ(requestedIndexes(), (std::vector<int>{1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 5, 7, 7}));
}

TEST_F(Scan, LanguageListOfStringDescriptorZero) {
    auto& m = *stack.model;
    const auto device = deviceDescriptor({.iManufacturer = 1, .iProduct = 2});
    m.addString("root", 1, 2, 0x0000, u"Language zero");
    m.addString("root", 1, 1, 0x0409, u"Never asked");

    // String descriptor 0 fails: language 0 alone is used, and its entry is
    // still the first, without text.
    scan(device, {});
    EXPECT_EQ(keys(), (std::vector<std::pair<int, int>>{{0, 0}, {2, 0}}));
    EXPECT_FALSE(strings[0].text);
    EXPECT_EQ(strings[1].text, u"Language zero");

    // A language list of bLength 2 names no language: nothing else is fetched.
    strings.clear();
    m.setDescriptor("root", 1, 0x0300, 0, hexBytes("02 03"));
    scan(device, {});
    EXPECT_EQ(keys(), (std::vector<std::pair<int, int>>{{0, 0}}));
    EXPECT_EQ(strings[0].text, u"");
    EXPECT_EQ(stack.model->logged("desc").size(), 1u);
}

// Every failed request is kept once per index and language, with its code
// and, for an answer too short for bString, the bytes that came; the string
// list is what it would be without them.
TEST_F(Scan, RefusedAnswersAreKeptBesideTheStrings) {
    auto& m = *stack.model;
    m.setDescriptor("root", 1, 0x0300, 0, hexBytes("06 03 09 04 07 04"));
    m.addString("root", 1, 1, 0x0409, u"Maker");
    m.addString("root", 1, 1, 0x0407, u"Hersteller");
    m.setDescriptor("root", 1, 0x0302, 0x0409, hexBytes("01"));
    m.addString("root", 1, 3, 0x0407, u"Seriennummer");
    m.fail("desc root 1 0303 0409", wn_error::kAccessDenied);
    m.setDescriptor("root", 1, 0x0304, 0x0409, hexBytes("00 03"));
    const auto device = deviceDescriptor({.iManufacturer = 1, .iProduct = 2, .iSerialNumber = 3});
    // iConfiguration names string 2 again: it is asked again, kept once.
    const auto configuration = joined({configurationHeader(2), interface(0xFF, 0, 4)});
    std::vector<RefusedStringEntry> refused;
    stack.model->log.clear();
    ASSERT_EQ(scanStrings(state, hub, 1, held(device), {entryOf(configuration)}, strings, &refused),
              0u);
    EXPECT_EQ(keys(),
              (std::vector<std::pair<int, int>>{{0, 0}, {1, 0x0409}, {1, 0x0407}, {3, 0x0407}}));
    std::vector<std::string> got;
    for (const RefusedStringEntry& r : refused) {
        char line[64];
        std::snprintf(line, sizeof line, "%02X %04X %u %u %02X", r.index, r.languageId, r.status,
                      r.bLength, r.bDescriptorType);
        got.emplace_back(line);
    }
    const std::vector<std::string> expected = {
        "02 0409 24 1 00", "02 0407 31 0 00", "03 0409 5 0 00", "04 0409 24 0 03",
        "04 0407 31 0 00", "EE 0409 31 0 00", "EE 0407 31 0 00"};
    EXPECT_EQ(got, expected);
    EXPECT_EQ(stack.model->logged("desc root 1 0302").size(), 4u);  // two fetches of two

    // A language list too short to hold one is kept too.
    strings.clear();
    refused.clear();
    m.setDescriptor("root", 1, 0x0300, 0, hexBytes("01 03"));
    ASSERT_EQ(scanStrings(state, hub, 1, held(device), {}, strings, &refused), 0u);
    ASSERT_FALSE(refused.empty());
    EXPECT_EQ(refused[0].index, 0);
    EXPECT_EQ(refused[0].status, wn_error::kBadLength);
    EXPECT_EQ(refused[0].bLength, 1);
    EXPECT_EQ(refused[0].bDescriptorType, 3);
    EXPECT_FALSE(strings[0].text);
    EXPECT_EQ(strings[0].bLength, 0);  // the report's entry is untouched
}

TEST_F(Scan, StopsWhereTheReportsWalkStops) {
    stack.model->setDescriptor("root", 1, 0x0300, 0, hexBytes("04 03 09 04"));
    struct Case {
        const char* name;
        std::vector<std::uint8_t> device;
        std::vector<std::uint8_t> configuration;
        std::vector<int> requested;
    };
    const auto plainDevice = deviceDescriptor({});
    auto longDevice = deviceDescriptor({.iManufacturer = 1});
    longDevice[0] = 0x20;  // claims more than the 18 bytes held
    const Case cases[] = {
        {"zero length",
         plainDevice,
         joined(
             {configurationHeader(4), interface(0xFF, 0, 5), {0, 0x24, 0}, interface(0xFF, 0, 6)}),
         {4, 5}},
        {"length beyond the end",
         plainDevice,
         joined({configurationHeader(4), {0x20, 4, 0, 0, 0, 0xFF, 0, 0, 6}}),
         {4}},
        {"two bytes left", plainDevice, joined({configurationHeader(4), {9, 4}}), {4}},
        {"device descriptor longer than held", longDevice, configurationHeader(4), {4}},
    };
    for (const Case& c : cases) {
        strings.clear();
        scan(c.device, {entryOf(c.configuration)});
        EXPECT_EQ(requestedIndexes(), c.requested) << c.name;
    }
}

TEST_F(Scan, ClassSpecificStringIndexes) {
    stack.model->setDescriptor("root", 1, 0x0300, 0, hexBytes("04 03 09 04"));
    const auto header = [](std::uint16_t bcdADC) {
        return descriptor(9, 0x24, 0x01,
                          {{3, static_cast<std::uint8_t>(bcdADC & 0xFF)},
                           {4, static_cast<std::uint8_t>(bcdADC >> 8)}});
    };
    const auto audioControl = interface(1, 1, 0);
    struct Case {
        const char* name;
        std::uint16_t version;
        std::vector<std::uint8_t> unit;
        std::vector<int> requested;
    };
    const Case cases[] = {
        {"1.0 input terminal",
         0x0100,
         descriptor(12, 0x24, 0x02, {{10, 0x31}, {11, 0x32}}),
         {0x31, 0x32}},
        {"2.0 input terminal",
         0x0200,
         descriptor(17, 0x24, 0x02, {{13, 0x33}, {16, 0x34}}),
         {0x33, 0x34}},
        {"1.0 input terminal under 2.0", 0x0200, descriptor(12, 0x24, 0x02, {{10, 0x31}}), {}},
        {"1.0 output terminal", 0x0100, descriptor(9, 0x24, 0x03, {{8, 0x35}}), {0x35}},
        {"2.0 output terminal", 0x0200, descriptor(12, 0x24, 0x03, {{11, 0x36}}), {0x36}},
        {"1.0 feature unit", 0x0100, descriptor(8, 0x24, 0x06, {{7, 0x37}}), {0x37}},
        {"1.0 feature unit too short", 0x0100, descriptor(7, 0x24, 0x06, {{6, 0x37}}), {}},
        {"2.0 feature unit", 0x0200, descriptor(10, 0x24, 0x06, {{9, 0x38}}), {0x38}},
        {"2.0 feature unit too short", 0x0200, descriptor(9, 0x24, 0x06, {{8, 0x38}}), {}},
        {"clock source", 0x0200, descriptor(8, 0x24, 0x0A, {{7, 0x39}}), {0x39}},
        {"clock source under 1.0", 0x0100, descriptor(8, 0x24, 0x0A, {{7, 0x39}}), {}},
        {"clock selector", 0x0200, descriptor(8, 0x24, 0x0B, {{7, 0x3A}}), {0x3A}},
        {"clock multiplier", 0x0200, descriptor(7, 0x24, 0x0C, {{6, 0x3B}}), {0x3B}},
        {"sampling rate converter", 0x0200, descriptor(8, 0x24, 0x0D, {{7, 0x3C}}), {0x3C}},
        {"mixer unit", 0x0200, descriptor(13, 0x24, 0x04, {{12, 0x3D}}), {}},
    };
    for (const Case& c : cases) {
        strings.clear();
        scan(deviceDescriptor({}),
             {entryOf(joined({configurationHeader(), audioControl, header(c.version), c.unit}))});
        EXPECT_EQ(requestedIndexes(), c.requested) << c.name;
    }
}

TEST_F(Scan, ClassStateFromAssociationsInterfacesAndEarlierScans) {
    stack.model->setDescriptor("root", 1, 0x0300, 0, hexBytes("04 03 09 04"));
    const auto clockSource = [](std::uint8_t index) {
        return descriptor(8, 0x24, 0x0A, {{7, index}});
    };
    const std::vector<std::uint8_t> audioAssociation = {8, 0x0B, 0, 2, 1, 1, 0, 0x41};
    const auto ethernet = descriptor(13, 0x24, 0x0F, {{3, 0x51}});
    const auto notEthernet = descriptor(12, 0x24, 0x0F, {{3, 0x52}});
    scan(deviceDescriptor({}),
         {entryOf(
             joined({configurationHeader(), audioAssociation,
                     descriptor(9, 0x24, 0x01, {{4, 0x02}}), clockSource(0x42), interface(3, 0, 0),
                     clockSource(0x43), interface(2, 6, 0), ethernet, notEthernet}))});
    // The association's class codes hold until the next interface sets others.
    EXPECT_EQ(requestedIndexes(), (std::vector<int>{0x41, 0x42, 0x51}));
    EXPECT_EQ(state.scanClass, 2);
    EXPECT_EQ(state.scanAudioVersion, 0x0200);

    // The audio version carries over into the next scan, while the device
    // descriptor sets the class codes afresh.
    strings.clear();
    scan(deviceDescriptor({.bDeviceClass = 0xEF, .bDeviceSubClass = 2, .bDeviceProtocol = 1}),
         {entryOf(joined({configurationHeader(), interface(1, 1, 0), clockSource(0x44)}))});
    EXPECT_EQ(requestedIndexes(), std::vector<int>{0x44});
    strings.clear();
    scan(deviceDescriptor({.bDeviceClass = 0xEF, .bDeviceSubClass = 2, .bDeviceProtocol = 1}), {});
    EXPECT_EQ(state.scanClass, 0xEF);
    EXPECT_EQ(state.scanSubClass, 2);
    EXPECT_EQ(state.scanProtocol, 1);
}

// A set of the demo stack split as the sysfs descriptors file lays it out: the
// device descriptor, then each configuration by its wTotalLength.
void splitSet(const std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& device,
              std::vector<ConfigurationEntry>& configurations) {
    device.assign(bytes.begin(), bytes.begin() + 18);
    for (std::size_t at = 18; at + 4 <= bytes.size();) {
        const std::size_t total = std::min<std::size_t>(
            static_cast<std::size_t>(bytes[at + 2] | bytes[at + 3] << 8), bytes.size() - at);
        configurations.push_back(entryOf(
            std::vector<std::uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                      bytes.begin() + static_cast<std::ptrdiff_t>(at + total))));
        at += total;
    }
}

// Whole devices, each scanned from a cleared state: the strings asked for
// and their order. MIDI jacks and elements and the Audio 2.0 streaming
// interface's iChannelNames are shown by the report but never asked for.
TEST_F(Scan, RequestsOfWholeDevices) {
    stack.model->setDescriptor("root", 1, 0x0300, 0, hexBytes("04 03 09 04"));
    struct Case {
        const char* set;
        std::vector<int> requested;
    };
    const Case cases[] = {
        {"audio10_headset.hex", {1, 2, 3, 6, 5, 4, 7}},
        {"audio20_interface.hex", {1, 2, 3, 4, 5, 6, 7, 10, 9, 8}},
        {"ecm_adapter.hex", {1, 2, 3, 4, 6, 5}},
        // iJack 3 and 4 and iElement 5 are not asked for.
        {"midi_device.hex", {1, 2}},
        {"dual_configuration.hex", {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> device;
        std::vector<ConfigurationEntry> configurations;
        splitSet(hexBytes(test::readSourceFile(std::string("src/usb/sim/demo/") + c.set)), device,
                 configurations);
        state = {};
        strings.clear();
        scan(device, configurations);
        EXPECT_EQ(requestedIndexes(), c.requested) << c.set;
    }
}

// A header of five bytes holds bcdADC: the report's walk reads the clock
// source after it by that release, and the scan asks for its string.
TEST_F(Scan, AHeaderOfFiveBytesSetsTheRelease) {
    stack.model->setDescriptor("root", 1, 0x0300, 0, hexBytes("04 03 09 04"));
    scan(deviceDescriptor({}),
         {entryOf(joined({configurationHeader(), interface(1, 1, 0), hexBytes("05 24 01 00 02"),
                          descriptor(8, 0x24, 0x0A, {{7, 0x39}})}))});
    EXPECT_EQ(requestedIndexes(), std::vector<int>{0x39});
    EXPECT_EQ(state.scanAudioVersion, 0x0200);
}

// A set met again is not walked again, but what it yields depends on the
// state it is met in: the clock source of a set without a header is asked
// for only while Audio 2.0 is in force from an earlier set.
TEST_F(Scan, ASetMetAgainInAnotherStateYieldsWhatThatStateGives) {
    stack.model->setDescriptor("root", 1, 0x0300, 0, hexBytes("04 03 09 04"));
    const auto withRelease = [&](std::uint16_t bcdADC) {
        return entryOf(joined({configurationHeader(), interface(1, 1, 0),
                               descriptor(9, 0x24, 0x01,
                                          {{3, static_cast<std::uint8_t>(bcdADC & 0xFF)},
                                           {4, static_cast<std::uint8_t>(bcdADC >> 8)}})}));
    };
    const auto headless = entryOf(joined(
        {configurationHeader(), interface(1, 1, 0), descriptor(8, 0x24, 0x0A, {{7, 0x44}})}));
    const auto device = deviceDescriptor({});
    const std::pair<std::uint16_t, std::vector<int>> rounds[] = {
        {0x0200, {0x44}}, {0x0100, {}}, {0x0200, {0x44}}, {0x0100, {}}};
    for (const auto& [release, requested] : rounds) {
        strings.clear();
        scan(device, {withRelease(release), headless});
        EXPECT_EQ(requestedIndexes(), requested) << std::hex << release;
        EXPECT_EQ(state.scanAudioVersion, release);
    }
}

}  // namespace
}  // namespace kavrolen
