// SPDX-License-Identifier: Apache-2.0
// The descriptor model against the report it was made with: every row of a
// block is a field, and the bytes each field names hold the value its row
// shows. Walked over the demo stack's devices and hubs, the demo's descriptor
// sets as `decode` reads them and the fuzz seeds, in the default and the
// extended report.
#include "descriptors/descriptor_model.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/hex_text.h"
#include "base/utf_text.h"
#include "cli/descriptor_input.h"
#include "descriptors/field_recorder.h"
#include "extended_walk.h"
#include "report/descriptor_walker.h"
#include "report/device_report.h"
#include "report/hid_report_items.h"
#include "test_support.h"
#include "usb/choice/usb_stack_choice.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

using descriptors::Buffer;
using descriptors::Descriptor;
using descriptors::DeviceModel;
using descriptors::Field;
using test::ClassInForce;

// The faults found, each once, with where the first of its kind was.
struct Faults {
    std::set<std::string> seen;
    std::string text;
    void add(const std::string& where, const std::string& what) {
        if (seen.insert(what).second) {
            text += where + ": " + what + "\n";
        }
    }
};

std::string lineAt(std::u16string_view text, std::size_t begin, std::size_t end) {
    if (begin > text.size()) {
        return "<beyond the text>";
    }
    std::u16string_view line = text.substr(begin, end > begin ? end - begin : 0);
    while (!line.empty() && (line.back() == u'\n' || line.back() == u'\r')) {
        line.remove_suffix(1);
    }
    return utf16ToUtf8(line);
}

// A shown value of "0x" and hexadecimal digits, read; none for any other.
std::optional<std::uint64_t> shownNumber(const std::u16string& shown) {
    if (shown.size() < 3 || shown.size() > 18 || shown.compare(0, 2, u"0x") != 0) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 2; i < shown.size(); ++i) {
        const char16_t c = shown[i];
        const int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                          : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                                   : -1;
        if (digit < 0) {
            return std::nullopt;
        }
        value = value << 4 | static_cast<std::uint64_t>(digit);
    }
    return value;
}

void checkModel(const DeviceModel& model, std::u16string_view text, const std::string& where,
                Faults& faults) {
    const std::size_t base = model.textBase;
    for (const Buffer& buffer : model.buffers) {
        for (const Descriptor& d : buffer.descriptors) {
            const std::string block =
                where + " / " + (d.known() ? utf16ToUtf8(d.name) : std::string("unknown"));
            for (const auto& [begin, end] : d.unmarkedRows) {
                faults.add(block,
                           "a row names no bytes: " + lineAt(text, base + begin, base + end));
            }
            for (const Field& f : d.fields) {
                const std::string row =
                    lineAt(text, base + f.labelBegin, base + f.labelBegin + 200).substr(0, 80);
                if (f.offset + f.length > buffer.bytes.size()) {
                    faults.add(block, "bytes beyond the buffer: " + row);
                    continue;
                }
                // The row begins with the shown value (an indented row after its blanks).
                std::size_t valueAt = base + f.labelBegin;
                while (valueAt < text.size() && text[valueAt] == u' ') {
                    ++valueAt;
                }
                if (text.substr(valueAt, f.shown.size()) != f.shown) {
                    faults.add(block, "the label is not the row: " + row);
                }
                const std::optional<std::uint64_t> shown = shownNumber(f.shown);
                if (shown && !f.wide && !f.derived && *shown != f.value) {
                    faults.add(block, "the row shows " + utf16ToUtf8(f.shown) +
                                          " but its bytes hold " + std::to_string(f.value) + " (" +
                                          std::to_string(f.length) + " bytes at " +
                                          std::to_string(f.offset) + "): " + row);
                }
                if (f.name.empty()) {
                    faults.add(block, "a field without a name: " + row);
                }
            }
        }
    }
}

// The bytes of `input` walked as `decode` walks a file, with a model; with
// `hidReport` they are then decoded as a HID report descriptor too, as the
// fuzz target does.
void checkDecodedSet(const std::vector<std::uint8_t>& input, bool extended,
                     const std::string& where, Faults& faults, ClassInForce state = {},
                     bool hidReport = false) {
    DeviceModel model;
    descriptors::FieldRecorder recorder(model);
    ReportWriter writer;
    writer.extendedReport = extended;
    writer.recorder = &recorder;
    writer.walkingFile = true;
    writer.currentClass = state.classCode;
    writer.currentSubClass = state.subClass;
    writer.currentProtocol = state.protocol;
    const ByteView bytes(input.data(), input.size());
    for (const cli::WalkSpan& span : cli::splitDescriptorSet(bytes)) {
        walkDescriptors(writer, bytes.from(span.offset), span.length, {});
    }
    if (hidReport) {
        printHidReportDescriptor(writer, 0, bytes);
    }
    checkModel(model, writer.ReportText, where, faults);
}

TEST(DescriptorModel, EveryRowOfTheDemoDevicesAndHubsIsAFieldWithItsBytes) {
    const UsbStackChoice chosen = chooseUsbStack(UsbStackKind::Demo);
    ASSERT_TRUE(chosen.backend) << chosen.error;
    UsbTopology topology(chosen.backend);
    topology.enumerate();
    ASSERT_FALSE(topology.devices().empty());
    Faults faults;
    std::size_t fields = 0;
    using Target = UsbTopology::ReportTarget;
    const std::vector<Target> targets = topology.reportTargets();
    for (const Target& target : targets) {
        for (const bool extended : {false, true}) {
            // The extended report's snapshot holds more (the BOS, the hub and
            // the HID report descriptors).
            topology.setExtendedReport(extended);
            DeviceSnapshot snapshot;
            ASSERT_EQ(topology.collectSnapshot(target, snapshot), 0u);
            std::u16string text;
            const DeviceModel model = deviceModel(snapshot, extended, &text);
            // The model is made beside the text, which stays the report.
            ReportWriter plain;
            plain.extendedReport = extended;
            EXPECT_EQ(text, deviceReportText(plain, snapshot));
            for (const Buffer& b : model.buffers) {
                for (const Descriptor& d : b.descriptors) {
                    fields += d.fields.size();
                }
            }
            checkModel(model, text,
                       utf16ToUtf8(snapshot.deviceLabel) + (extended ? " (extended)" : ""), faults);
        }
    }
    EXPECT_GT(fields, 0u);
    EXPECT_EQ(faults.text, "");
}

// The hub descriptor is a buffer of its own, which the demo's hubs do not
// tell: the extended report of a hub that holds only it, for each of these.
TEST(DescriptorModel, EveryRowOfAHubDescriptorIsAFieldWithItsBytes) {
    DeviceSnapshot snapshot;
    struct Case {
        const char* name;
        const char* hex;
    };
    const Case cases[] = {
        {"USB 2.0 hub", "09 29 04 09 00 32 64 00 FF"},
        {"USB 2.0 hub, 8 ports", "0B 29 08 F6 00 0A 00 04 01 FF FF"},
        {"USB 2.0 hub without its power mask", "0A 29 08 00 00 32 64 00 FF 00"},
        {"SuperSpeed hub", "0C 2A 04 01 00 64 19 02 A0 00 08 00"},
    };
    Faults faults;
    for (const Case& c : cases) {
        snapshot.hubDescriptor.emplace();
        ASSERT_FALSE(parseHexText(c.hex, *snapshot.hubDescriptor)) << c.name;
        std::u16string text;
        const DeviceModel model = deviceModel(snapshot, true, &text);
        const Buffer* hub = model.buffer(descriptors::BufferKind::Hub);
        ASSERT_NE(hub, nullptr) << c.name;
        ASSERT_EQ(hub->descriptors.size(), 1u) << c.name;
        EXPECT_FALSE(hub->descriptors[0].fields.empty()) << c.name;
        checkModel(model, text, c.name, faults);
    }
    EXPECT_EQ(faults.text, "");
}

// A hub descriptor cut short: its ERROR line stands where its bytes end.
TEST(DescriptorModel, ACutHubDescriptorsErrorStandsWhereItsBytesEnd) {
    DeviceSnapshot snapshot;
    snapshot.hubDescriptor =
        std::vector<std::uint8_t>{0x0C, 0x2A, 0x04, 0x01, 0x00, 0x64, 0x19, 0x02, 0xA0};
    const DeviceModel model = deviceModel(snapshot, true, nullptr);
    const Buffer* hub = model.buffer(descriptors::BufferKind::Hub);
    ASSERT_NE(hub, nullptr);
    ASSERT_EQ(hub->descriptors.size(), 1u);
    const Descriptor& d = hub->descriptors[0];
    ASSERT_EQ(d.errors.size(), 1u);
    EXPECT_EQ(d.errors[0].offset, 9u);
    EXPECT_EQ(d.value(u"bHubHdrDecLat"), 0x02u);
}

TEST(DescriptorModel, EveryRowOfTheDemoSetsAndTheFuzzSeedsIsAFieldWithItsBytes) {
    Faults faults;
    const std::filesystem::path root(KAVROLEN_SOURCE_DIR);
    for (const auto& entry : std::filesystem::directory_iterator(root / "src/usb/sim/demo")) {
        std::vector<std::uint8_t> bytes;
        ASSERT_FALSE(parseHexText(
            test::readSourceFile("src/usb/sim/demo/" + entry.path().filename().string()), bytes));
        for (const bool extended : {false, true}) {
            checkDecodedSet(bytes, extended, entry.path().filename().string(), faults);
        }
    }
    for (const auto& entry :
         std::filesystem::directory_iterator(root / "fuzz/corpus/fuzz_decode")) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::vector<std::uint8_t> seed((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
        if (seed.empty()) {
            continue;
        }
        // The first byte chooses the fuzz target's mode: 0x04 the extended
        // report, 0x08 the HID report descriptor's items.
        const bool extended = (seed[0] & 0x04) != 0;
        const bool hidReport = (seed[0] & 0x08) != 0;
        seed.erase(seed.begin());
        checkDecodedSet(seed, extended, "seed " + entry.path().filename().string(), faults, {},
                        hidReport);
    }
    EXPECT_EQ(faults.text, "");
}

// Descriptors that no demo set holds, each set walked as one buffer with the
// class of the interface it belongs to in force.
struct DecodedSet {
    const char* name;
    ClassInForce state;
    const char* hex;
};

constexpr ClassInForce kVideoControl = {0x0E, 0x01, 0x00};
constexpr ClassInForce kVideoStreaming = {0x0E, 0x02, 0x00};
// Audio Control interfaces by their protocol; the Audio 1.0 and 2.0 sets open
// with the header whose bcdADC chooses the layouts of what follows.
constexpr ClassInForce kAudioControl = {0x01, 0x01, 0x00};
constexpr ClassInForce kAudio20Control = {0x01, 0x01, 0x20};
constexpr ClassInForce kAudio30Control = {0x01, 0x01, 0x30};

constexpr DecodedSet kDecodedSets[] = {
    {"UVC 1.5 control: terminals and units the webcam lacks", kVideoControl,
     "0D 24 01 50 01 4D 00 00 6C DC 02 01 01 "  // header, UVC 1.50
     "08 24 02 04 01 04 00 00 "                 // composite input terminal
     "18 24 02 01 01 02 00 00 00 00 00 00 00 00 09 01 00 00 00 00 00 00 00 02 "  // camera, 9 bytes
     "08 24 04 05 02 01 04 00 "                                                  // selector unit
     "22 24 06 04 5D C5 7F 92 6E 13 43 4B BE 84 E1 51 A2 61 1E 41 08 01 02 09 "  // extension unit
     "01 02 03 04 05 06 07 08 09 00 "
     "0D 24 07 04 03 00 03 41 00 00 01 00 08 "  // encoding unit
     "09 24 03 03 01 01 00 04 00"},             // output terminal
    {"UVC 1.0 control: a processing unit without video standards", kVideoControl,
     "0C 24 01 00 01 00 00 00 00 00 00 00 "  // header, UVC 1.00
     "09 24 05 02 01 00 00 00 05"},
    {"video streaming: headers, still image and every payload's format", kVideoStreaming,
     "0F 24 01 02 A5 01 81 01 03 02 01 00 01 00 05 "  // input header, two formats
     "0A 24 02 01 30 00 02 04 01 03 "                 // output header with controls
     "08 24 02 01 30 00 02 04 "                       // output header of UVC 1.0
     "0F 24 03 00 02 80 02 E0 01 40 01 F0 00 01 05 "  // still image, compression
     "0B 24 06 02 03 01 01 10 09 21 01 "              // MJPEG format, interlaced
     "26 24 07 01 03 80 02 E0 01 00 00 77 01 00 00 CA 08 00 60 09 00 15 16 05 00 00 "
     "15 16 05 00 80 96 98 00 15 16 05 00 "  // MJPEG frame, continuous intervals
     "1C 24 10 02 01 48 32 36 34 00 00 10 00 80 00 00 AA 00 38 9B 71 00 01 10 09 00 00 01 "
     "26 24 11 01 00 80 02 E0 01 00 00 77 01 00 00 CA 08 15 16 05 00 01 00 00 00 00 "
     "15 16 05 00 00 00 00 00 00 00 00 00 "  // frame-based H.264 format and frame
     "18 24 12 03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 10 00 00 "  // stream-based
     "17 24 0A 04 00 BC 00 59 55 59 32 00 00 10 00 80 00 00 AA 00 38 9B 71 "     // MPEG-2 TS
     "07 24 0A 04 00 BC 00 "                                                     // of UVC 1.0
     "09 24 0C 05 00 40 02 00 81 "                                               // DV
     "05 24 13 01 01"},  // H.264 format, which has no decoder
    {"video streaming: blocks cut short by their counts", kVideoStreaming,
     "0E 24 03 00 02 80 02 E0 01 40 01 F0 00 01 "  // still image, patterns past the end
     "22 24 05 01 00 80 02 E0 01 00 00 77 01 00 00 CA 08 00 60 09 00 15 16 05 00 03 "
     "15 16 05 00 2A 2C 0A 00"},  // uncompressed frame, three intervals announced, two present
    {"audio 1.0 units the headset lacks", kAudioControl,
     "09 24 01 00 01 09 00 01 01 "                                   // header, Audio 1.0
     "0D 24 04 05 02 01 02 02 03 00 00 FF 00 "                       // mixer
     "07 24 05 06 01 05 00 "                                         // selector
     "14 24 07 07 01 00 01 06 02 03 00 00 01 01 00 02 03 00 0C 00 "  // up/down-mix
     "0F 24 07 08 04 00 01 07 02 03 00 00 01 01 00 "                 // reverberation
     "0F 24 08 09 34 12 01 08 02 03 00 00 01 01 00 "                 // extension
     "07 24 0C 0A 09 05 00 "                                         // clock multiplier
     "08 24 0D 0B 05 09 0A 00"},                                     // rate converter
    {"audio 1.0 formats the headset lacks", kAudioControl,
     "09 24 01 00 01 09 00 01 01 "                    // header, Audio 1.0
     "09 04 01 01 01 01 02 00 00 "                    // the streaming interface
     "0F 24 02 02 80 01 00 06 00 44 AC 00 80 BB 00 "  // type II, a continuous range
     "0B 24 02 03 02 02 10 01 80 BB 00 "              // type III
     "07 25 01 83 02 20 00"},                         // data endpoint, every attribute
    {"audio 2.0 units the interface lacks", kAudio20Control,
     "09 24 01 00 02 08 40 00 00 "                                         // header, Audio 2.0
     "10 24 04 05 02 01 02 02 03 00 00 00 00 FF 00 00 "                    // mixer
     "08 24 05 06 01 05 03 00 "                                            // selector
     "0C 24 07 07 02 00 05 03 00 00 00 00 "                                // effect
     "16 24 08 07 01 00 01 06 02 03 00 00 00 00 05 00 00 01 03 00 00 00 "  // up/down-mix
     "11 24 08 08 03 00 01 07 02 03 00 00 00 00 01 00 00 "                 // stereo extender
     "10 24 09 09 34 12 01 08 02 03 00 00 00 00 00 00"},                   // extension
    {"audio 3.0 units the headset lacks", kAudio30Control,
     "10 24 05 08 02 02 05 01 00 FF 00 00 00 00 00 00 "              // mixer
     "0D 24 06 0A 02 01 04 03 00 00 00 00 00 "                       // selector
     "11 24 08 0B 02 00 02 03 00 00 00 0C 00 00 00 00 00 "           // effect
     "14 24 09 0C 01 00 01 02 00 00 01 00 00 00 02 03 00 04 00 00 "  // up/down-mix
     "0E 24 09 0D 02 00 01 02 00 00 03 00 00 00 "                    // stereo extender
     "14 24 09 0E 03 00 01 02 00 00 00 00 00 00 05 00 06 00 00 00 "  // multi-function
     "0C 24 09 0E 07 00 01 02 00 00 AA BB "                          // undefined process
     "10 24 0A 0F 34 12 01 02 00 00 08 00 00 00 01 00 "              // extension
     "0C 24 0C 10 01 09 03 00 00 00 00 00 "                          // clock selector
     "0B 24 0D 11 09 0F 00 00 00 00 00 "                             // clock multiplier
     "09 24 0E 12 02 09 10 00 00"},                                  // rate converter
    {"BOS capabilities",
     {},
     // SuperSpeedPlus with four sublink attributes, PTM, Billboard with two
     // alternate modes, Billboard alternate mode, configuration summary, a
     // capability type without a decoder.
     "05 0F 6F 00 06 "
     "1C 10 0A 00 23 00 00 00 00 11 00 00 30 40 0A 00 B0 40 0A 00 31 40 0A 00 B1 40 0A 00 "
     "03 10 0B "
     "34 10 0D 05 02 00 03 00 0B 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
     "00 00 00 00 00 00 00 00 00 00 21 01 00 00 01 FF 01 06 00 80 00 00 "
     "08 10 0F 01 45 00 1C 00 "
     "0B 10 10 00 01 03 01 01 02 00 01 "
     "04 10 11 00"},
    {"standard descriptors of the extended report",
     {},
     // Interface power, OTG 2.0, debug, security with an encryption type,
     // SuperSpeedPlus isochronous endpoint companion.
     "0F 08 10 01 02 03 04 05 06 0A 00 64 00 E8 03 05 09 07 00 02 04 0A 81 02 05 0C 0A 00 01 "
     "05 0E 01 00 00 08 31 00 00 00 60 00 00"},
};

TEST(DescriptorModel, EveryRowOfDescriptorsTheDemoLacksIsAFieldWithItsBytes) {
    Faults faults;
    for (const DecodedSet& set : kDecodedSets) {
        std::vector<std::uint8_t> bytes;
        ASSERT_FALSE(parseHexText(set.hex, bytes)) << set.name;
        for (const bool extended : {false, true}) {
            checkDecodedSet(bytes, extended, set.name, faults, set.state);
        }
    }
    EXPECT_EQ(faults.text, "");
}

// Repeated fields keep their index, and an indented row is a field where it
// is marked: the channel control groups of an Audio 1.0 feature unit
// (bmaControls, bControlSize bytes each; Audio 1.0 Table 4-7).
TEST(DescriptorModel, TheChannelGroupsOfAFeatureUnitAreFieldsInOrder) {
    std::vector<std::uint8_t> bytes;
    ASSERT_FALSE(parseHexText(test::readSourceFile("src/usb/sim/demo/audio10_headset.hex"), bytes));
    DeviceModel model;
    descriptors::FieldRecorder recorder(model);
    ReportWriter writer;
    writer.recorder = &recorder;
    writer.walkingFile = true;
    const ByteView view(bytes.data(), bytes.size());
    for (const cli::WalkSpan& span : cli::splitDescriptorSet(view)) {
        walkDescriptors(writer, view.from(span.offset), span.length, {});
    }
    bool seen = false;
    for (const Buffer& buffer : model.buffers) {
        for (const Descriptor& d : buffer.descriptors) {
            if (d.name != u"AC Feature Unit Descriptor") {
                continue;
            }
            seen = true;
            const std::optional<std::uint64_t> size = d.value(u"bControlSize");
            ASSERT_TRUE(size);
            // bLength is 7 + (channels + 1) * bControlSize: a group per channel and the master.
            const std::size_t groups = (d.length - 7) / *size;
            const Field* previous = d.field(u"bControlSize");
            for (std::size_t channel = 0; channel < groups; ++channel) {
                const std::u16string name =
                    u"Channel(" + utf8ToUtf16(std::to_string(channel)) + u")";
                const Field* group = d.field(name);
                ASSERT_NE(group, nullptr) << channel;
                EXPECT_EQ(group->length, *size);
                EXPECT_EQ(group->offset, previous->offset + previous->length);
                previous = group;
            }
            EXPECT_EQ(d.field(u"Channel(" + utf8ToUtf16(std::to_string(groups)) + u")"), nullptr);
            EXPECT_EQ(d.field(u"iFeature")->offset, previous->offset + previous->length);
        }
    }
    EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace kavrolen
