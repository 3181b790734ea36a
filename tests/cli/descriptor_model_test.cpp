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
#include "report/descriptor_walker.h"
#include "report/device_report.h"
#include "test_support.h"
#include "usb/choice/usb_stack_choice.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

using descriptors::Buffer;
using descriptors::Descriptor;
using descriptors::DeviceModel;
using descriptors::Field;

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
                if (text.substr(base + f.labelBegin, f.shown.size()) != f.shown) {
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

// The bytes of `input` walked as `decode` walks a file, with a model.
void checkDecodedSet(const std::vector<std::uint8_t>& input, bool extended,
                     const std::string& where, Faults& faults) {
    DeviceModel model;
    descriptors::FieldRecorder recorder(model);
    ReportWriter writer;
    writer.extendedReport = extended;
    writer.recorder = &recorder;
    writer.walkingFile = true;
    const ByteView bytes(input.data(), input.size());
    for (const cli::WalkSpan& span : cli::splitDescriptorSet(bytes)) {
        walkDescriptors(writer, bytes.from(span.offset), span.length, {});
    }
    checkModel(model, writer.ReportText, where, faults);
}

TEST(DescriptorModel, EveryRowOfTheDemoDevicesAndHubsIsAFieldWithItsBytes) {
    const UsbStackChoice chosen = chooseUsbStack(UsbStackKind::Demo);
    ASSERT_TRUE(chosen.backend) << chosen.error;
    ScopedPlatformBackend scope(chosen.backend);
    UsbTopology topology;
    topology.enumerate();
    ASSERT_FALSE(topology.devices().empty());
    Faults faults;
    std::size_t fields = 0;
    using Target = UsbTopology::ReportTarget;
    std::vector<Target> targets;
    for (std::size_t i = 0; i < topology.devices().size(); ++i) {
        targets.push_back({Target::Kind::Device, i});
    }
    for (std::size_t i = 0; i < topology.externalHubs().size(); ++i) {
        targets.push_back({Target::Kind::ExternalHub, i});
    }
    for (const Target& target : targets) {
        DeviceSnapshot snapshot;
        ASSERT_EQ(topology.collectSnapshot(target, snapshot), 0u);
        for (const bool extended : {false, true}) {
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

// Descriptors that none of the demo's sets holds.
struct DecodedSet {
    const char* name;
    const char* hex;
};
const DecodedSet kDecodedSets[] = {
    {"BOS capabilities",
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
     // Interface power, OTG 2.0, debug, security with an encryption type,
     // SuperSpeedPlus isochronous endpoint companion.
     "0F 08 10 01 02 03 04 05 06 0A 00 64 00 E8 03 05 09 07 00 02 04 0A 81 02 05 0C 0A 00 01 "
     "05 0E 01 00 00 08 31 00 00 00 60 00 00"},
};

TEST(DescriptorModel, EveryRowOfTheDemoSetsAndTheFuzzSeedsIsAFieldWithItsBytes) {
    Faults faults;
    for (const DecodedSet& set : kDecodedSets) {
        std::vector<std::uint8_t> bytes;
        ASSERT_FALSE(parseHexText(set.hex, bytes)) << set.name;
        for (const bool extended : {false, true}) {
            checkDecodedSet(bytes, extended, set.name, faults);
        }
    }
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
        // The first byte chooses the fuzz target's mode: 0x04 the extended report.
        const bool extended = (seed[0] & 0x04) != 0;
        seed.erase(seed.begin());
        checkDecodedSet(seed, extended, "seed " + entry.path().filename().string(), faults);
    }
    EXPECT_EQ(faults.text, "");
}

}  // namespace
}  // namespace kavrolen
