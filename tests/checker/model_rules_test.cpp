// SPDX-License-Identifier: Apache-2.0
// The rules that read the descriptor model: hub descriptors, the entities of
// video and audio functions with the video streaming counts, and HID report
// items. Each case changes a few bytes of a well-formed snapshot (the demo's
// descriptor sets) and names the findings of these rules it must give; the
// checker's other rules are left to their own tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/hex_text.h"
#include "checker/descriptor_check.h"
#include "report/device_report.h"
#include "test_support.h"

namespace kavrolen::check {
namespace {

// Picks the findings this file answers for. A rule left out falls to the default and is dropped by
// modelFindings, so a case could neither expect it nor fail because of it: a new rule on the model
// needs its line here before it can be tested.
bool isModelRule(Rule rule) {
    switch (rule) {
        case Rule::EntityId:
        case Rule::EntitySource:
        case Rule::EntityTerminalLink:
        case Rule::VideoNumFormats:
        case Rule::VideoNumFrames:
        case Rule::VideoFrameIntervals:
        case Rule::HidCollections:
        case Rule::HidReportSize:
        case Rule::HidLogicalRange:
        case Rule::HidGlobalsInForce:
        case Rule::HubLength:
        case Rule::HubCharacteristics:
        case Rule::HubPowerOnTime:
        case Rule::HubSuperSpeed:
            return true;
        default:
            return false;
    }
}

// The findings of the model's rules: rule id, descriptor and field offset.
std::vector<std::string> modelFindings(const DeviceSnapshot& snapshot) {
    // Findings keep the order in which checkSnapshot gives them. The cases compare whole vectors,
    // so an extra, missing, repeated or reordered finding fails a case.
    std::vector<std::string> found;
    for (const Finding& f : checkSnapshot(snapshot, deviceModel(snapshot, true))) {
        if (isModelRule(f.rule)) {
            // Gives text such as "entity.source @57/61": the descriptor starts at byte 57 and the
            // field is at byte 61 of the same buffer, not at byte 61 of the descriptor. A finding
            // without one of the offsets shows "-" in its place.
            found.push_back(std::string(ruleInfo(f.rule).id) + " @" +
                            (f.descriptorOffset ? std::to_string(*f.descriptorOffset) : "-") + "/" +
                            (f.fieldOffset ? std::to_string(*f.fieldOffset) : "-"));
        }
    }
    return found;
}

// Lists the findings of all rules, not just the model's, so that a failed case also shows what
// modelFindings filtered out.
std::string describe(const DeviceSnapshot& snapshot) {
    std::string text;
    for (const Finding& f : checkSnapshot(snapshot, deviceModel(snapshot, true))) {
        text += findingLine(f) + "\n";
    }
    return text;
}

// A snapshot of a demo descriptor set (the device descriptor, then the
// configuration set), connected at `speed` (the platform's code).
DeviceSnapshot demoSnapshot(const std::string& file, std::uint8_t speed = 1) {
    std::vector<std::uint8_t> bytes;
    // parseHexText gives something that tests as false when it succeeds. This has to be EXPECT and
    // not ASSERT, since ASSERT returns without a value and the function returns a snapshot. The
    // lines below rely on the file holding at least the 18 bytes of a device descriptor.
    EXPECT_FALSE(parseHexText(test::readSourceFile("src/usb/sim/demo/" + file), bytes));
    DeviceSnapshot s;
    s.connection.ConnectionStatus = 1;
    s.connection.Speed = speed;
    std::copy(bytes.begin(), bytes.begin() + 18, s.deviceDescriptor.begin());
    ConfigurationEntry entry;
    // The set starts at byte 18 of the file, so offset 0 in the edits and in the expected findings
    // is the first byte of the configuration descriptor.
    entry.data.emplace(bytes.begin() + 18, bytes.end());
    // The length is read from the data here, before the entry is moved into the snapshot.
    entry.length = static_cast<std::uint32_t>(entry.data->size());
    s.configurations.push_back(std::move(entry));
    return s;
}

// One byte of the configuration set, changed.
struct Edit {
    // Counted from the start of the configuration set, not of the file: offset 61 is byte 79 of
    // the hex file.
    std::size_t offset;
    std::uint8_t value;
};

// One demo file with its edits and the exact findings expected. An empty `found` means the edited
// set must give no finding of the model's rules, which is how the cases pin down what is still
// allowed.
struct SetCase {
    const char* name;
    const char* file;
    std::vector<Edit> edits;
    std::vector<std::string> found;
};

void runSetCases(const std::vector<SetCase>& cases) {
    for (const SetCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.name);
        // Each case starts from a fresh snapshot, so the edits of one never reach the next.
        DeviceSnapshot s = demoSnapshot(c.file);
        for (const Edit& e : c.edits) {
            // An offset past the end would write outside the vector. The ASSERT returns from this
            // function, so the cases after a bad one do not run.
            ASSERT_LT(e.offset, s.configurations[0].data->size());
            (*s.configurations[0].data)[e.offset] = e.value;
        }
        EXPECT_EQ(modelFindings(s), c.found) << describe(s);
    }
}

// uvc_webcam.hex: camera terminal 1 (at 39), processing unit 2 (57), extension
// unit 4 (69), output terminal 3 (95); the streaming interface's header (125),
// an uncompressed format (140) with a discrete (167) and a continuous frame
// (201), an MJPEG format (239) with one frame (250).
TEST(ModelRules, VideoEntitiesAndStreamingCounts) {
    // A duplicate ID is reported at the later holder. Where an edit takes an ID away, a second
    // edit redirects the source that would be left dangling, so that one finding remains; with ID
    // 0 the source follows too, yet is still found, as 0 never counts as an entity. In the
    // continuous frame the shortest interval is at 227, the longest at 231 and the step at 235,
    // four bytes each, low byte first. Writing 0xFF at 229 makes the shortest at least 0xFF0000,
    // above the longest, and the finding names the field's first byte, 227. A zero step passes
    // only where both bounds are equal, here 0x00051615.
    runSetCases({
        {"as the demo has it", "uvc_webcam.hex", {}, {}},
        {"a source that is no entity", "uvc_webcam.hex", {{61, 0x09}}, {"entity.source @57/61"}},
        {"a source that is another entity", "uvc_webcam.hex", {{61, 0x04}}, {}},
        {"a pin that is no entity", "uvc_webcam.hex", {{91, 0x07}}, {"entity.source @69/91"}},
        {"two entities of one ID",
         "uvc_webcam.hex",
         {{60, 0x01}, {91, 0x01}},
         {"entity.id @57/60"}},
        {"an entity of ID 0",
         "uvc_webcam.hex",
         {{42, 0x00}, {61, 0x00}},
         {"entity.id @39/42", "entity.source @57/61"}},
        {"a terminal link to a unit",
         "uvc_webcam.hex",
         {{133, 0x02}},
         {"entity.terminal-link @125/133"}},
        {"a terminal link to the input terminal", "uvc_webcam.hex", {{133, 0x01}}, {}},
        {"one format more than follow",
         "uvc_webcam.hex",
         {{128, 0x03}},
         {"video.num-formats @125/128"}},
        {"one format fewer than follow",
         "uvc_webcam.hex",
         {{128, 0x01}},
         {"video.num-formats @125/128"}},
        {"one frame fewer than follow",
         "uvc_webcam.hex",
         {{144, 0x01}},
         {"video.num-frames @140/144"}},
        {"one frame more than follow",
         "uvc_webcam.hex",
         {{243, 0x02}},
         {"video.num-frames @239/243"}},
        {"more discrete intervals than the frame holds",
         "uvc_webcam.hex",
         {{192, 0x03}},
         {"video.frame-intervals @167/192"}},
        {"fewer discrete intervals than the frame holds",
         "uvc_webcam.hex",
         {{192, 0x01}},
         {"video.frame-intervals @167/192"}},
        {"a continuous range without a step",
         "uvc_webcam.hex",
         {{235, 0}, {236, 0}, {237, 0}, {238, 0}},
         {"video.frame-intervals @201/235"}},
        {"a continuous range of one interval without a step",
         "uvc_webcam.hex",
         {{231, 0x15},
          {232, 0x16},
          {233, 0x05},
          {234, 0x00},
          {235, 0},
          {236, 0},
          {237, 0},
          {238, 0}},
         {}},
        {"a continuous range upside down",
         "uvc_webcam.hex",
         {{229, 0xFF}},
         {"video.frame-intervals @201/227"}},
    });
}

// audio10_headset.hex: input terminal 1 (28), feature unit 2 (40), output
// terminals 3 (50) and 6 (80), input terminal 4 (59), feature unit 5 (71); the
// streaming interfaces link terminals 1 (107) and 6 (162).
// audio20_interface.hex: clock sources 0x10 (35) and 0x11 (43), clock
// selector 0x12 (51), the terminals' clock (60, 95, 107, 124).
// audio30_headset.hex: the terminals' clock 9 (36, 75, 94, 129), clock
// source 9 (148), power domains 0x0A and 0x0B (160, 174).
TEST(ModelRules, AudioEntities) {
    // Giving output terminal 3 the ID 4 edits byte 53, but the finding is at 59/62, because input
    // terminal 4 comes later in the set and is the one that repeats the ID. Sources and clocks are
    // only checked for naming some entity: clock 0x02 passes although it is a unit, while 0x13
    // names nothing. A terminal link is stricter and must name a terminal, so 0x02 is found and
    // 0x06 is not. Power domains take part in both checks, for their own IDs and for the entities
    // they list.
    runSetCases({
        {"as the demo has it", "audio10_headset.hex", {}, {}},
        {"a source that is no entity",
         "audio10_headset.hex",
         {{44, 0x09}},
         {"entity.source @40/44"}},
        {"two terminals of one ID", "audio10_headset.hex", {{53, 0x04}}, {"entity.id @59/62"}},
        {"a terminal link to a unit",
         "audio10_headset.hex",
         {{110, 0x02}},
         {"entity.terminal-link @107/110"}},
        {"a terminal link to the other terminal", "audio10_headset.hex", {{110, 0x06}}, {}},
        {"as the demo has it", "audio20_interface.hex", {}, {}},
        {"a clock that is no entity",
         "audio20_interface.hex",
         {{67, 0x13}},
         {"entity.source @60/67"}},
        {"a selector input that is no entity",
         "audio20_interface.hex",
         {{57, 0x20}},
         {"entity.source @51/57"}},
        {"a clock that is a unit", "audio20_interface.hex", {{67, 0x02}}, {}},
        {"as the demo has it", "audio30_headset.hex", {}, {}},
        {"a clock that is no entity",
         "audio30_headset.hex",
         {{43, 0x08}},
         {"entity.source @36/43"}},
        {"a power domain entity that is none",
         "audio30_headset.hex",
         {{171, 0x0C}},
         {"entity.source @160/171"}},
        {"two power domains of one ID",
         "audio30_headset.hex",
         {{177, 0x0A}},
         {"entity.id @174/177"}},
    });
}

// A full-speed hub: its device and configuration (one hub interface with its
// status change endpoint) and the hub descriptor.
DeviceSnapshot hubSnapshot(std::string_view hub, std::uint8_t speed = 1) {
    DeviceSnapshot s;
    s.connection.ConnectionStatus = 1;
    s.connection.Speed = speed;
    // The device descriptor has to suit the speed, so that a hub case differs from a well-formed
    // device only in its hub descriptor. From speed 3 up it states USB 3.0 and gives the control
    // packet size as an exponent, 9 for 512 bytes; below that it is a plain 0x40, 64 bytes.
    const auto device =
        test::hexBytes(speed >= 3 ? "12 01 00 03 09 00 03 09 56 4B 10 00 00 01 00 00 00 01"
                                  : "12 01 00 02 09 00 00 40 56 4B 10 00 00 01 00 00 00 01");
    std::copy(device.begin(), device.end(), s.deviceDescriptor.begin());
    ConfigurationEntry entry;
    entry.data = test::hexBytes(
        "09 02 19 00 01 01 00 E0 00  09 04 00 00 01 09 00 00 00"
        "07 05 81 03 01 00 FF");
    // The sum of the descriptors above, 9 + 9 + 7, and the same as the total length 0x19 inside
    // the set. All three change together if a descriptor is added.
    entry.length = 25;
    s.configurations.push_back(entry);
    // The hub descriptor is a buffer of its own beside the configuration, so the offsets in the
    // hub findings count from its first byte and the descriptor is always at 0.
    s.hubDescriptor = test::hexBytes(hub);
    return s;
}

TEST(ModelRules, HubDescriptors) {
    struct Case {
        const char* name;
        const char* hub;
        std::uint8_t speed;
        std::vector<std::string> found;
    };
    // At full speed the length is 7 bytes plus the two port bitmaps. Four ports and bit 0 make 5
    // bits, one byte, so 7 + 1 + 1 = 9; eight ports make 9 bits, two bytes, so 10 or 11 pass and 9
    // does not. The low two bits of byte 3 choose the power switching: a power-on time of 0 is
    // found for 0 and 1, but not for 2, where nothing is switched. A descriptor type that does not
    // fit the speed gives that single finding, with none for the length or the other fields read
    // in the wrong layout.
    const Case cases[] = {
        {"four ports", "09 29 04 00 00 32 64 00 FF", 1, {}},
        {"four ports, a byte more", "0A 29 04 00 00 32 64 00 FF 00", 1, {"hub.length @0/0"}},
        {"four ports, a byte less", "08 29 04 00 00 32 64 00", 1, {"hub.length @0/0"}},
        // A bit for each port and bit 0: 8 ports take two bytes of
        // DeviceRemovable, and one or two of PortPwrCtrlMask.
        {"eight ports, the mask a bit a port", "0A 29 08 00 00 32 64 00 00 FF", 1, {}},
        {"eight ports, the mask as wide", "0B 29 08 00 00 32 64 00 00 FF FF", 1, {}},
        {"eight ports in one byte each", "09 29 08 00 00 32 64 00 FF", 1, {"hub.length @0/0"}},
        {"port indicators and TT think time", "09 29 04 E0 00 32 64 00 FF", 1, {}},
        {"a reserved characteristic",
         "09 29 04 00 01 32 64 00 FF",
         1,
         {"hub.characteristics @0/3"}},
        {"power switched at once in no time",
         "09 29 04 00 00 00 64 00 FF",
         1,
         {"hub.power-on-time @0/5"}},
        {"power switched per port in no time",
         "09 29 04 01 00 00 64 00 FF",
         1,
         {"hub.power-on-time @0/5"}},
        {"no power switching, no time", "09 29 04 02 00 00 64 00 FF", 1, {}},
        {"a SuperSpeed hub", "0C 2A 04 00 00 32 00 04 00 00 00 00", 3, {}},
        {"a SuperSpeed hub one byte long",
         "0D 2A 04 00 00 32 00 04 00 00 00 00 00",
         3,
         {"hub.length @0/0"}},
        {"bit 5 reserved at SuperSpeed",
         "0C 2A 04 20 00 32 00 04 00 00 00 00",
         3,
         {"hub.characteristics @0/3"}},
        {"a reserved header decode latency",
         "0C 2A 04 00 00 32 00 05 00 00 00 00",
         3,
         {"hub.superspeed @0/7"}},
        {"sixteen SuperSpeed ports",
         "0C 2A 10 00 00 32 00 04 00 00 00 00",
         3,
         {"hub.superspeed @0/2"}},
        {"fifteen SuperSpeed ports", "0C 2A 0F 00 00 32 00 04 00 00 00 00", 3, {}},
        {"the USB 2.0 descriptor at SuperSpeed",
         "09 29 04 00 00 32 64 00 FF",
         3,
         {"hub.superspeed @0/1"}},
        {"the SuperSpeed descriptor at full speed",
         "0C 2A 04 00 00 32 00 04 00 00 00 00",
         1,
         {"hub.superspeed @0/1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The speed goes into both the connection and the choice of device descriptor, and it
        // decides which hub descriptor type and layout the rules expect.
        const DeviceSnapshot s = hubSnapshot(c.hub, c.speed);
        EXPECT_EQ(modelFindings(s), c.found) << describe(s);
    }
}

// A keyboard's HID interface and its report descriptor.
DeviceSnapshot hidSnapshot(std::string_view report) {
    DeviceSnapshot s;
    s.connection.ConnectionStatus = 1;
    s.connection.Speed = 1;
    const auto device = test::hexBytes("12 01 00 02 00 00 00 40 56 4B 01 00 00 01 00 00 00 01");
    std::copy(device.begin(), device.end(), s.deviceDescriptor.begin());
    const std::vector<std::uint8_t> items = test::hexBytes(report);
    // Goes into byte 25 of the set, the low byte of the report length in the HID descriptor, which
    // starts at 18 after 9 + 9 bytes. The high byte stays 0, so a report of a case must be shorter
    // than 256 bytes for the two lengths to agree.
    const auto length = static_cast<std::uint8_t>(items.size());
    ConfigurationEntry entry;
    entry.data = test::hexBytes(
        "09 02 22 00 01 01 00 A0 32  09 04 00 00 01 03 01 01 00"
        "09 21 11 01 00 01 22 00 00  07 05 81 03 08 00 0A");
    (*entry.data)[25] = length;
    // 9 + 9 + 9 + 7 bytes, the same as the total length 0x22 inside the set.
    entry.length = 34;
    s.configurations.push_back(entry);
    HidReportDescriptorEntry hid;
    // Must equal the interface number in the interface descriptor above, which is what joins this
    // report descriptor to its HID descriptor.
    hid.interfaceNumber = 0;
    hid.data = items;
    s.hidReportDescriptors.push_back(hid);
    return s;
}

TEST(ModelRules, HidReportItems) {
    // Usage Page (Generic Desktop), Usage (Keyboard), Collection (Application)
    // ... End Collection around the items of each case.
    const std::string open = "05 01 09 06 A1 01 ";
    // Follows the 6 bytes of `open`, so it covers bytes 6 to 21 and its Input item is at 20. What
    // a case appends starts at 22, hence a stray Pop at 22 and a second End Collection at 23.
    const std::string keys = "05 07 19 E0 29 E7 15 00 25 01 75 01 95 08 81 02 ";
    struct Case {
        const char* name;
        std::string report;
        std::vector<std::string> found;
    };
    // Missing or contradictory globals are reported at the main item that uses them, not at the
    // item that set them: Logical Minimum 5 at 12 is found at the Input item, 20. A Report Size or
    // Count over its limit is found at its own item. 25 FF is 255 while the minimum is 0, but
    // after 15 FF, a minimum of -1, 25 FE is -2 and the range is upside down. For the report
    // total, 0x18 = 24 bits times 0x1555 = 5461 is 16383 bytes; one more 8-bit field reaches 16384
    // and is found at the Input item that adds it. Each Report ID has its own total.
    const Case cases[] = {
        {"a keyboard's modifier keys", open + keys + "C0", {}},
        {"a collection left open", open + keys, {"hid.collections @0/4"}},
        {"an End Collection too many", open + keys + "C0 C0", {"hid.collections @0/23"}},
        {"Push and Pop", open + "A4 " + keys + "B4 C0", {}},
        {"a Pop with no Push", open + keys + "B4 C0", {"hid.collections @0/22"}},
        {"no Report Size",
         open + "05 07 19 E0 29 E7 15 00 25 01 95 08 81 02 C0",
         {"hid.globals-in-force @0/18"}},
        {"no Report Count",
         open + "05 07 19 E0 29 E7 15 00 25 01 75 01 81 02 C0",
         {"hid.globals-in-force @0/18"}},
        {"no Usage Page",
         "09 06 A1 01 19 E0 29 E7 15 00 25 01 75 01 95 08 81 02 C0",
         {"hid.globals-in-force @0/16"}},
        {"constant padding needs no Usage Page", "15 00 25 01 75 01 95 08 81 01", {}},
        {"32-bit usages need no Usage Page", "0B 06 00 01 00 15 00 25 01 75 01 95 08 81 02", {}},
        {"a Usage Page popped away",
         "A4 05 07 B4 19 E0 29 E7 15 00 25 01 75 01 95 08 81 02",
         {"hid.globals-in-force @0/16"}},
        {"Logical Minimum above Maximum",
         open + "05 07 19 E0 29 E7 15 05 25 01 75 01 95 08 81 02 C0",
         {"hid.logical-range @0/20"}},
        {"a one-byte maximum of 255 above a minimum of 0",
         open + "05 07 19 E0 29 E7 15 00 25 FF 75 01 95 08 81 02 C0",
         {}},
        {"two negative bounds upside down",
         open + "05 07 19 E0 29 E7 15 FF 25 FE 75 01 95 08 81 02 C0",
         {"hid.logical-range @0/20"}},
        {"-127 to 127", open + "05 07 19 E0 29 E7 15 81 25 7F 75 01 95 08 81 02 C0", {}},
        {"a Report Size of 256 bits", "05 01 09 30 15 00 25 01 76 00 01 95 01 81 02", {}},
        {"a Report Size of 257 bits",
         "05 01 09 30 15 00 25 01 76 01 01 95 01 81 02",
         {"hid.report-size @0/8"}},
        {"a Report Count of 12288", "05 01 09 30 15 00 25 01 75 01 96 00 30 81 02", {}},
        {"a Report Count of 12289",
         "05 01 09 30 15 00 25 01 75 01 96 01 30 81 02",
         {"hid.report-size @0/10"}},
        {"a report of 16383 bytes", "05 01 09 30 15 00 25 01 75 18 96 55 15 81 02", {}},
        {"a report of 16384 bytes",
         "05 01 09 30 15 00 25 01 75 18 96 55 15 81 02 75 08 95 01 81 02",
         {"hid.report-size @0/19"}},
        {"two reports of 16383 bytes",
         "05 01 09 30 15 00 25 01 75 18 96 55 15 85 01 81 02 85 02 81 02",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DeviceSnapshot s = hidSnapshot(c.report);
        EXPECT_EQ(modelFindings(s), c.found) << describe(s);
    }
}

// The extended report shows a report descriptor's ERROR lines inside its HID
// descriptor's block; check holds them in the report descriptor, where the
// item rules find, and a line no rule finds is a report.error there.
TEST(ModelRules, TheReportDescriptorsErrorLinesAreItsFindings) {
    // Runs the check with the report's own ERROR lines passed in, so that each line can be matched
    // to a finding or become one itself.
    const auto collected = [](const DeviceSnapshot& s) {
        return checkCollectedSnapshot(s, deviceModel(s, true), reportErrors(s), std::nullopt);
    };
    // The Collection at 4 is closed by the End Collection at 16, and the one at 17 has nothing
    // left to close. The Input item is constant, so no other item rule has anything to say.
    const SnapshotCheck unbalanced =
        collected(hidSnapshot("05 01 09 06 A1 01 15 00 25 01 75 01 95 08 81 01 C0 C0"));
    // The size is asserted before the element is read; a failed ASSERT ends the test instead of
    // indexing an empty vector.
    ASSERT_EQ(unbalanced.reportErrors.size(), 1u);
    EXPECT_EQ(unbalanced.reportErrors[0].kind, BufferKind::HidReport);
    EXPECT_EQ(unbalanced.reportErrors[0].offset, 0u);
    ASSERT_EQ(unbalanced.findings.size(), 1u) << findingLine(unbalanced.findings[0]);
    EXPECT_EQ(unbalanced.findings[0].rule, Rule::HidCollections);
    // The ERROR line belongs to finding 0, the collection rule's. That is why there is one finding
    // in all and no report.error repeating it.
    EXPECT_EQ(findingOfReportError(unbalanced.findings, unbalanced.reportErrors[0]), 0u);

    // An item cut short by the end: no item rule's, the report's.
    const SnapshotCheck cut = collected(hidSnapshot("15 00 25 01 75 01 95 08 81 01 05"));
    ASSERT_EQ(cut.findings.size(), 1u) << findingLine(cut.findings[0]);
    EXPECT_EQ(cut.findings[0].rule, Rule::ReportError);
    EXPECT_EQ(cut.findings[0].buffer.kind, BufferKind::HidReport);
    EXPECT_EQ(bufferName(cut.findings[0].buffer), "HID report descriptor of interface 0");

    // One that could not be read stays with its HID descriptor, where the
    // note of a request refused for want of access holds its line.
    DeviceSnapshot refused = hidSnapshot("05 01 09 06");
    // A refused read is a status with no data, so both are set: hidSnapshot had filled in the
    // bytes as if the request had succeeded.
    refused.hidReportDescriptors[0].status = kAccessDenied;
    refused.hidReportDescriptors[0].data.reset();
    const SnapshotCheck unread = collected(refused);
    ASSERT_EQ(unread.reportErrors.size(), 1u);
    // With no report descriptor to point into, the line is placed in the configuration set, where
    // the HID descriptor is. The finding it joins is the access note, so no report.error is added.
    EXPECT_EQ(unread.reportErrors[0].kind, BufferKind::Configuration);
    ASSERT_EQ(unread.findings.size(), 1u) << findingLine(unread.findings[0]);
    EXPECT_EQ(unread.findings[0].rule, Rule::NoAccess);
    EXPECT_EQ(findingOfReportError(unread.findings, unread.reportErrors[0]), 0u);
}

}  // namespace
}  // namespace kavrolen::check
