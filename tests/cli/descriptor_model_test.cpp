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

// Descriptor sets that neither the demo nor the seeds hold, each walked as one
// buffer with the class its interface left in force and the audio class
// release its Audio Control header announced.
struct AddedSet {
    const char* name;
    test::ClassInForce state;
    std::uint16_t audioRelease;
    const char* hex;
};

constexpr AddedSet kAddedSets[] = {
    {"audio 1.0 units",
     {0x01, 0x01, 0x00},
     0x0100,
     "0D 24 04 05 02 01 02 02 03 00 00 FF 00 "                       // mixer
     "07 24 05 06 01 05 00 "                                         // selector
     "14 24 07 07 01 00 01 06 02 03 00 00 01 01 00 02 03 00 0C 00 "  // up/down-mix
     "0F 24 07 08 04 00 01 07 02 03 00 00 01 01 00 "                 // reverberation
     "0F 24 08 09 34 12 01 08 02 03 00 00 01 01 00 "                 // extension
     "07 24 0C 0A 09 05 00 "                                         // clock multiplier
     "08 24 0D 0B 05 09 0A 00"},                                     // rate converter
    {"audio 1.0 formats",
     {0x01, 0x02, 0x00},
     0x0100,
     "0F 24 02 02 80 01 00 06 00 44 AC 00 80 BB 00 "  // type II, a continuous range
     "0B 24 02 03 02 02 10 01 80 BB 00 "              // type III
     "07 25 01 83 02 20 00"},                         // data endpoint, every attribute
    {"audio 2.0 units",
     {0x01, 0x01, 0x20},
     0x0200,
     "10 24 04 05 02 01 02 02 03 00 00 00 00 FF 00 00 "                    // mixer
     "08 24 05 06 01 05 03 00 "                                            // selector
     "0C 24 07 07 02 00 05 03 00 00 00 00 "                                // effect
     "16 24 08 07 01 00 01 06 02 03 00 00 00 00 05 00 00 01 03 00 00 00 "  // up/down-mix
     "11 24 08 08 03 00 01 07 02 03 00 00 00 00 01 00 00 "                 // stereo extender
     "10 24 09 09 34 12 01 08 02 03 00 00 00 00 00 00"},                   // extension
    {"audio 3.0 units",
     {0x01, 0x01, 0x30},
     0x0300,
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
};

TEST(DescriptorModel, EveryRowOfTheAddedSetsIsAFieldWithItsBytes) {
    Faults faults;
    for (const AddedSet& set : kAddedSets) {
        const std::vector<std::uint8_t> bytes = test::hexBytes(set.hex);
        for (const bool extended : {false, true}) {
            DeviceModel model;
            descriptors::FieldRecorder recorder(model);
            ReportWriter writer;
            writer.extendedReport = extended;
            writer.recorder = &recorder;
            writer.walkingFile = true;
            writer.currentClass = set.state.classCode;
            writer.currentSubClass = set.state.subClass;
            writer.currentProtocol = set.state.protocol;
            writer.bcdADC = set.audioRelease;
            walkDescriptors(writer, ByteView(bytes.data(), bytes.size()), bytes.size(), {});
            const std::string where = std::string(set.name) + (extended ? " (extended)" : "");
            // The extended report decodes every descriptor of a set whole, so
            // that each of its rows is walked.
            for (const Buffer& b : model.buffers) {
                for (const Descriptor& d : b.descriptors) {
                    EXPECT_TRUE(!extended || (d.known() && d.errors.empty()))
                        << where << ": descriptor at " << d.offset;
                }
            }
            checkModel(model, writer.ReportText, where, faults);
        }
    }
    EXPECT_EQ(faults.text, "");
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
        // The first byte chooses the fuzz target's mode: 0x04 the extended report.
        const bool extended = (seed[0] & 0x04) != 0;
        seed.erase(seed.begin());
        checkDecodedSet(seed, extended, "seed " + entry.path().filename().string(), faults);
    }
    EXPECT_EQ(faults.text, "");
}

}  // namespace
}  // namespace kavrolen
