// SPDX-License-Identifier: Apache-2.0
// The checker over device snapshots: the demo stack's devices, what only a
// snapshot can show (requests that failed, the strings that were read), and
// the checker's bounds over truncated and damaged descriptor sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "checker/descriptor_check.h"
#include "report/device_report.h"
#include "test_support.h"
#include "usb/choice/usb_stack_choice.h"
#include "usb/usb_topology.h"

namespace kavrolen::check {
namespace {

// The checker over a snapshot and the model its extended report makes, as
// the front ends call it.
std::vector<Finding> checked(const DeviceSnapshot& snapshot,
                             std::string accessTarget = kUnknownAccessTarget) {
    return checkSnapshot(snapshot, deviceModel(snapshot, true), std::move(accessTarget));
}

std::string describe(const std::vector<Finding>& findings) {
    std::string text;
    for (const Finding& f : findings) {
        text += std::string(ruleInfo(f.rule).id) + " @" +
                (f.descriptorOffset ? std::to_string(*f.descriptorOffset) : "-") + ": " +
                f.message + "\n";
    }
    return text;
}

TEST(DemoStack, WellFormedDevicesAndHubsGiveNoErrorAndTheBrokenOneItsFindings) {
    const UsbStackChoice chosen = chooseUsbStack(UsbStackKind::Demo);
    ASSERT_TRUE(chosen.backend) << chosen.error;
    UsbTopology topology{chosen.backend};
    // Collected as check collects: with the BOS set, the hub descriptor and
    // the HID report descriptors.
    topology.setExtendedReport(true);
    topology.enumerate();
    ASSERT_EQ(topology.devices().size(), 11u);
    ASSERT_FALSE(topology.externalHubs().empty());
    using Target = UsbTopology::ReportTarget;
    const std::vector<Target> targets = topology.reportTargets();
    bool sawBroken = false;
    for (const Target& target : targets) {
        DeviceSnapshot snapshot;
        ASSERT_EQ(topology.collectSnapshot(target, snapshot), 0u);
        const std::vector<Finding> findings = checked(snapshot);
        const std::string label(snapshot.deviceLabel.begin(), snapshot.deviceLabel.end());
        SCOPED_TRACE(test::u8(snapshot.deviceLabel));
        if (test::u8(snapshot.deviceLabel).find("Broken Descriptor") == std::string::npos) {
            EXPECT_EQ(countSeverity(findings, Severity::Error), 0u) << describe(findings);
            EXPECT_EQ(countSeverity(findings, Severity::Warning), 0u) << describe(findings);
            continue;
        }
        sawBroken = true;
        // The endpoint's bLength 0x0B runs past the set at offset 0x12, so a
        // host sees no endpoint where the interface announces one.
        ASSERT_EQ(findings.size(), 2u) << describe(findings);
        EXPECT_EQ(findings[0].rule, Rule::InterfaceNumEndpoints);
        EXPECT_EQ(findings[0].descriptorOffset, 0x09u);
        EXPECT_EQ(findings[0].fieldOffset, 0x0Du);
        EXPECT_EQ(findings[1].rule, Rule::DescriptorLength);
        EXPECT_EQ(findings[1].descriptorOffset, 0x12u);
        EXPECT_EQ(findings[1].buffer.kind, BufferKind::Configuration);
        EXPECT_EQ(findings[1].buffer.index, 0u);
    }
    EXPECT_TRUE(sawBroken);
}

// A full-speed device with one vendor interface, for the snapshot cases.
DeviceSnapshot fullSpeedSnapshot() {
    DeviceSnapshot s;
    s.connection.ConnectionStatus = 1;
    s.connection.Speed = 1;
    const auto device = test::hexBytes("12 01 00 02 00 00 00 40 56 4B 01 00 00 01 00 00 00 01");
    std::copy(device.begin(), device.end(), s.deviceDescriptor.begin());
    ConfigurationEntry entry;
    entry.data = test::hexBytes(
        "09 02 19 00 01 01 00 80 32  09 04 00 00 01 FF 00 00 00"
        "07 05 81 02 40 00 00");
    entry.length = 25;
    s.configurations.push_back(entry);
    StringDescriptorEntry languages;
    languages.bLength = 4;
    languages.bDescriptorType = 3;
    languages.text = u"\u0409";
    s.strings.push_back(languages);
    return s;
}

StringDescriptorEntry string(std::uint8_t index, std::u16string text) {
    StringDescriptorEntry e;
    e.index = index;
    e.languageId = 0x0409;
    e.bLength = static_cast<std::uint8_t>(2 + 2 * text.size());
    e.bDescriptorType = 3;
    e.text = std::move(text);
    return e;
}

std::vector<std::pair<Rule, std::optional<std::size_t>>> rulesOf(
    const std::vector<Finding>& findings) {
    std::vector<std::pair<Rule, std::optional<std::size_t>>> list;
    for (const Finding& f : findings) {
        list.emplace_back(f.rule, f.fieldOffset);
    }
    return list;
}

TEST(SnapshotCheck, WhatOnlyASnapshotShows) {
    using Found = std::vector<std::pair<Rule, std::optional<std::size_t>>>;
    EXPECT_EQ(rulesOf(checked(fullSpeedSnapshot())), Found{});

    DeviceSnapshot nothing;
    EXPECT_EQ(rulesOf(checked(nothing)), (Found{{Rule::DeviceUnread, std::nullopt}}));

    DeviceSnapshot high = fullSpeedSnapshot();
    high.connection.Speed = 2;
    high.configurations[0].data = test::hexBytes(
        "09 02 19 00 01 01 00 80 32  09 04 00 00 01 FF 00 00 00  07 05 81 02 00 02 00");
    high.qualifierStatus = 31;
    EXPECT_EQ(rulesOf(checked(high)), (Found{{Rule::QualifierMissing, std::nullopt}}));

    DeviceSnapshot failed = fullSpeedSnapshot();
    failed.configurations[0].status = 31;
    failed.configurations[0].data.reset();
    EXPECT_EQ(rulesOf(checked(failed)), (Found{{Rule::ConfigurationUnread, std::nullopt}}));

    // iProduct names string 2, which the string scan could not fetch.
    DeviceSnapshot missing = fullSpeedSnapshot();
    missing.deviceDescriptor[15] = 2;
    missing.strings.push_back(string(1, u"Maker"));
    EXPECT_EQ(rulesOf(checked(missing)), (Found{{Rule::StringIndex, 15}}));
    missing.strings.push_back(string(2, u"Product"));
    EXPECT_EQ(rulesOf(checked(missing)), Found{});

    // Without string descriptor 0 no string can be asked for: one finding,
    // not one per index.
    DeviceSnapshot noLanguages = fullSpeedSnapshot();
    noLanguages.deviceDescriptor[14] = 1;
    noLanguages.deviceDescriptor[15] = 2;
    noLanguages.strings[0].text.reset();
    EXPECT_EQ(rulesOf(checked(noLanguages)), (Found{{Rule::StringLanguageList, 14}}));

    DeviceSnapshot odd = fullSpeedSnapshot();
    odd.deviceDescriptor[14] = 1;
    odd.strings.push_back(string(1, u"Maker"));
    odd.strings.back().bLength = 11;
    EXPECT_EQ(rulesOf(checked(odd)), (Found{{Rule::StringLength, std::nullopt}}));

    // The scan follows no string index of an other speed set.
    DeviceSnapshot other = high;
    other.qualifierStatus = 0;
    const auto qualifier = test::hexBytes("0A 06 00 02 00 00 00 40 01 00");
    std::copy(qualifier.begin(), qualifier.end(), other.qualifierDescriptor.begin());
    ConfigurationEntry otherSpeed;
    otherSpeed.data = test::hexBytes(
        "09 07 19 00 01 01 05 80 32  09 04 00 00 01 FF 00 00 00  07 05 81 02 40 00 00");
    otherSpeed.length = 25;
    other.configurations.push_back(otherSpeed);
    EXPECT_EQ(rulesOf(checked(other)), Found{});

    // A SuperSpeed connection of a device that says USB 2.10.
    DeviceSnapshot super = fullSpeedSnapshot();
    super.connection.Speed = 3;
    super.deviceDescriptor[2] = 0x10;
    super.deviceDescriptor[7] = 9;
    super.configurations[0].data = test::hexBytes(
        "09 02 1F 00 01 01 00 80 32  09 04 00 00 01 FF 00 00 00  07 05 81 02 00 04 00"
        "06 30 00 00 00 00");
    EXPECT_EQ(rulesOf(checked(super)), (Found{{Rule::DeviceBcdUsb, 2}}));
}

// iProduct names string 2, which the string scan could not fetch: an answer
// too short for bString (code 24) is a length fault of the string the device
// has; a failed transfer says nothing of the string, so it stays missing.
TEST(SnapshotCheck, ARefusedStringAnswer) {
    using Found = std::vector<std::pair<Rule, std::optional<std::size_t>>>;
    struct Case {
        const char* what;
        std::uint8_t index;
        std::uint32_t status;
        std::uint8_t bLength;
        std::uint8_t bDescriptorType;
        bool languageListFailed;
        Found expected;
    };
    const Case cases[] = {
        {"one byte", 2, 24, 1, 0, false, {{Rule::StringLength, std::nullopt}}},
        {"bLength 0, type 3", 2, 24, 0, 3, false, {{Rule::StringLength, std::nullopt}}},
        // Two zero bytes, which is also what an answer of no bytes looks like
        // (QEMU's devices answer so for a string they do not have).
        {"no byte", 2, 24, 0, 0, false, {{Rule::StringIndex, 15}}},
        {"stalled", 2, 31, 0, 0, false, {{Rule::StringIndex, 15}}},
        // Refused for want of access: no fault of the device, a note.
        {"no access", 2, 5, 0, 0, false, {{Rule::NoAccess, std::nullopt}}},
        {"no access to the language list", 0, 5, 0, 0, true, {{Rule::NoAccess, std::nullopt}}},
        {"timed out", 2, 1460, 0, 0, false, {{Rule::StringIndex, 15}}},
        // The language list came one byte long: one length finding, not also
        // "no string descriptor 0".
        {"short language list", 0, 24, 1, 3, true, {{Rule::StringLength, std::nullopt}}},
        {"stalled language list", 0, 31, 0, 0, true, {{Rule::StringLanguageList, 15}}},
    };
    for (const Case& c : cases) {
        DeviceSnapshot s = fullSpeedSnapshot();
        s.deviceDescriptor[15] = 2;
        if (c.languageListFailed) {
            s.strings[0].text.reset();
            s.strings[0].bLength = 0;
            s.strings[0].bDescriptorType = 0;
        }
        s.refusedStrings.push_back({c.index, static_cast<std::uint16_t>(c.index == 0 ? 0 : 0x0409),
                                    c.status, c.bLength, c.bDescriptorType});
        const std::vector<Finding> findings = checked(s);
        EXPECT_EQ(rulesOf(findings), c.expected) << c.what;
        if (!findings.empty() && findings[0].rule == Rule::StringLength) {
            EXPECT_EQ(findings[0].buffer.kind, BufferKind::Strings) << c.what;
            EXPECT_NE(findings[0].message.find("bLength " + std::to_string(c.bLength)),
                      std::string::npos)
                << c.what << ": " << findings[0].message;
        }
    }

    // String 2 is held in one language and too short in another: the length
    // finding names the language.
    DeviceSnapshot s = fullSpeedSnapshot();
    s.deviceDescriptor[15] = 2;
    s.strings.push_back(string(2, u"Product"));
    s.refusedStrings.push_back({2, 0x0407, 24, 1, 3});
    const std::vector<Finding> findings = checked(s);
    ASSERT_EQ(rulesOf(findings), (Found{{Rule::StringLength, std::nullopt}}));
    EXPECT_NE(findings[0].message.find("language 0x0407"), std::string::npos)
        << findings[0].message;
}

// What the system refused for want of access is a note on the part that was
// not read, never a finding against the device.
TEST(SnapshotCheck, PartsRefusedForWantOfAccess) {
    using Found = std::vector<std::pair<Rule, std::optional<std::size_t>>>;
    DeviceSnapshot high = fullSpeedSnapshot();
    high.connection.Speed = 2;
    high.configurations[0].data = test::hexBytes(
        "09 02 19 00 01 01 00 80 32  09 04 00 00 01 FF 00 00 00  07 05 81 02 00 02 00");
    high.qualifierStatus = 5;
    const std::vector<Finding> qualifier = checked(high, "/dev/bus/usb/001/002");
    ASSERT_EQ(rulesOf(qualifier), (Found{{Rule::NoAccess, std::nullopt}}));
    EXPECT_EQ(qualifier[0].buffer.kind, BufferKind::Qualifier);
    EXPECT_EQ(qualifier[0].severity, Severity::Note);
    EXPECT_EQ(qualifier[0].message,
              "not checked: needs access to /dev/bus/usb/001/002 (the device qualifier and the "
              "other speed configurations)");

    // A HID interface whose report descriptor was refused, and a hub
    // descriptor that was.
    DeviceSnapshot hid = fullSpeedSnapshot();
    hid.configurations[0].data = test::hexBytes(
        "09 02 22 00 01 01 00 80 32  09 04 00 00 01 03 00 00 00  09 21 11 01 00 01 22 20 00"
        "07 05 81 03 08 00 0A");
    hid.configurations[0].length = 34;
    hid.hidReportDescriptors.push_back({0, 5, std::nullopt});
    hid.hubDescriptor.emplace();
    hid.hubDescriptorStatus = 5;
    const std::vector<Finding> parts = checked(hid);
    ASSERT_EQ(rulesOf(parts),
              (Found{{Rule::NoAccess, std::nullopt}, {Rule::NoAccess, std::nullopt}}))
        << describe(parts);
    EXPECT_EQ(parts[0].buffer.kind, BufferKind::Configuration);
    EXPECT_EQ(parts[0].message,
              "not checked: needs access to the device (the HID report descriptor of interface 0)");
    EXPECT_EQ(parts[1].buffer.kind, BufferKind::Hub);
}

TEST(SnapshotCheck, ABosThatWasAskedForAndIsMissing) {
    DeviceSnapshot snapshot = fullSpeedSnapshot();
    snapshot.deviceDescriptor[2] = 0x01;  // USB 2.01: a BOS is required
    const descriptors::DeviceModel model = deviceModel(snapshot, true);
    DescriptorSet set = descriptorSetOfSnapshot(snapshot, model);
    EXPECT_TRUE(checkDescriptorSet(set).empty());  // not asked for: not the device's fault
    set.bosRead = true;
    const std::vector<Finding> findings = checkDescriptorSet(set);
    ASSERT_EQ(findings.size(), 1u) << describe(findings);
    EXPECT_EQ(findings[0].rule, Rule::BosMissing);
    EXPECT_EQ(findings[0].fieldOffset, 2u);
}

// What the collection's BOS request gave, as the snapshot holds it.
TEST(SnapshotCheck, TheBosAsTheCollectionReadIt) {
    auto answered = [](const char* hex) {
        ConfigurationEntry entry;
        entry.data = test::hexBytes(hex);
        entry.length = static_cast<std::uint32_t>(entry.data->size());
        return entry;
    };
    auto failed = [](std::uint32_t status) {
        ConfigurationEntry entry;
        entry.status = status;
        return entry;
    };
    struct Case {
        const char* name;
        std::optional<ConfigurationEntry> bos;
        std::vector<std::pair<Rule, std::optional<std::size_t>>> found;
        BufferKind buffer = BufferKind::Device;
    };
    const Case cases[] = {
        {"not asked for", std::nullopt, {}},
        {"a USB 2.0 extension", answered("05 0F 0C 00 01  07 10 02 02 00 00 00"), {}},
        {"stalled", failed(kRequestStalled), {{Rule::BosMissing, 2}}},
        {"answered with no bytes", answered(""), {{Rule::BosMissing, 2}}},
        // Failures that say nothing of the device; a note for want of access.
        {"no access", failed(5), {{Rule::NoAccess, std::nullopt}}, BufferKind::Bos},
        {"timed out", failed(1460), {}},
        {"gone", failed(1167), {}},
        // wTotalLength 16, but the device gave 12 bytes.
        {"cut short",
         answered("05 0F 10 00 01  07 10 02 02 00 00 00"),
         {{Rule::BosTotalLength, 2}},
         BufferKind::Bos},
        {"two capabilities announced, one held",
         answered("05 0F 0C 00 02  07 10 02 02 00 00 00"),
         {{Rule::BosCapabilityCount, 4}},
         BufferKind::Bos},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceSnapshot snapshot = fullSpeedSnapshot();
        snapshot.deviceDescriptor[2] = 0x01;  // USB 2.01: a BOS is required
        snapshot.bos = c.bos;
        const std::vector<Finding> findings = checked(snapshot);
        EXPECT_EQ(rulesOf(findings), c.found) << describe(findings);
        if (!findings.empty()) {
            EXPECT_EQ(findings[0].buffer.kind, c.buffer);
            EXPECT_EQ(findings[0].descriptorOffset, findings[0].rule == Rule::NoAccess
                                                        ? std::nullopt
                                                        : std::optional<std::size_t>(0));
        }
        if (c.bos && c.bos->status == kRequestStalled) {
            EXPECT_NE(findings[0].message.find("error 0x0000001F"), std::string::npos)
                << findings[0].message;
        }
    }
}

// ---- Bounds ----------------------------------------------------------------

// Runs the checker over an exact-size copy, so that AddressSanitizer sees a
// read one byte past the end; the checker itself must never throw.
void checkEverySpeed(const std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.empty() ? 1 : bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    const ByteView view(exact.get(), bytes.size());
    const std::optional<UsbSpeed> speeds[] = {std::nullopt,   UsbSpeed::Low,   UsbSpeed::Full,
                                              UsbSpeed::High, UsbSpeed::Super, UsbSpeed::SuperPlus};
    for (const auto& speed : speeds) {
        ASSERT_NO_THROW((void)checkRawDescriptors(view, speed));
    }
}

std::vector<std::filesystem::path> filesUnder(const char* folder) {
    std::vector<std::filesystem::path> files;
    const auto dir = std::filesystem::path(KAVROLEN_SOURCE_DIR) / folder;
    if (std::filesystem::is_directory(dir)) {
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.is_regular_file()) {
                files.push_back(entry.path());
            }
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

TEST(CheckerBounds, EveryTruncationAndDamagedByteOfTheFixtures) {
    std::size_t inputs = 0;
    for (const char* folder : {"src/usb/sim/demo", "tests/fixtures/descriptors", "docs/samples"}) {
        for (const auto& path : filesUnder(folder)) {
            if (path.extension() != ".hex") {
                continue;
            }
            SCOPED_TRACE(path.string());
            std::ifstream in(path);
            const std::string text((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
            const std::vector<std::uint8_t> bytes = test::hexBytes(text);
            for (std::size_t n = 0; n <= bytes.size(); ++n) {
                checkEverySpeed(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + n));
            }
            for (std::size_t i = 0; i < bytes.size(); ++i) {
                for (const std::uint8_t value : {0x00, 0x01, 0xFF}) {
                    std::vector<std::uint8_t> damaged = bytes;
                    damaged[i] = value;
                    checkEverySpeed(damaged);
                }
            }
            ++inputs;
        }
    }
    EXPECT_GE(inputs, 10u);
}

TEST(CheckerBounds, TheDecodeFuzzCorpus) {
    // The decode target reads its first byte as a mode; the rest are the bytes.
    std::vector<std::filesystem::path> files = filesUnder("fuzz/corpus/fuzz_decode");
    const auto regressions = filesUnder("fuzz/regressions/fuzz_decode");
    files.insert(files.end(), regressions.begin(), regressions.end());
    ASSERT_FALSE(files.empty());
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                              std::istreambuf_iterator<char>());
        if (!bytes.empty()) {
            checkEverySpeed(std::vector<std::uint8_t>(bytes.begin() + 1, bytes.end()));
        }
        checkEverySpeed(bytes);
    }
}

}  // namespace
}  // namespace kavrolen::check
