// SPDX-License-Identifier: Apache-2.0
// diff: two descriptor sets compared field by field through their models.
// The files of --decode, the devices of a simulated stack and the devices of
// two captures, each with what reaches stdout, stderr and the exit code.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf_text.h"
#include "cli/cli_commands.h"
#include "cli_run.h"
#include "descriptors/descriptor_diff.h"
#include "report/device_report.h"

namespace kavrolen::cli {
namespace {

using in_process::CliRun;
using in_process::run;
using in_process::writeTestFile;

const BackendChoice kLive;

// A full-speed mass storage device: the device descriptor, then one
// configuration with interface 0 and two bulk endpoints (0x81, 0x02).
constexpr const char* kDevice = "12 01 00 02 00 00 00 40 56 4B 30 00 00 01 01 02 03 01\n";
constexpr const char* kHeader = "09 02 20 00 01 01 00 80 32\n";
constexpr const char* kInterface0 = "09 04 00 00 02 08 06 50 00\n";
constexpr const char* kEndpoint81 = "07 05 81 02 40 00 00\n";
constexpr const char* kEndpoint02 = "07 05 02 02 40 00 00\n";

std::string baseSet() {
    return std::string(kDevice) + kHeader + kInterface0 + kEndpoint81 + kEndpoint02;
}

// The lines of a text, without their line breaks.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

CliRun diffFiles(const std::string& first, const std::string& second, const Arguments& extra = {}) {
    Arguments args{"--decode", writeTestFile("diff", "first.hex", first),
                   writeTestFile("diff", "second.hex", second)};
    args.insert(args.end(), extra.begin(), extra.end());
    return run(runDiff, kLive, args);
}

struct DecodeCase {
    const char* name;
    std::string first;
    std::string second;
    int code;
    // The lines after the two that name the files.
    std::vector<std::string> lines;
};

TEST(DiffDecode, ReportsEachDifferenceOfTwoFilesByIdentity) {
    const DecodeCase cases[] = {
        {"identical sets", baseSet(), baseSet(), 0, {}},
        {"a changed wMaxPacketSize",
         baseSet(),
         std::string(kDevice) + kHeader + kInterface0 + "07 05 81 02 00 02 00\n" + kEndpoint02,
         1,
         {"~ configuration 1 / interface 0 alt 0 / endpoint 0x81 / wMaxPacketSize: 0x0040 (64 "
          "Bytes) at 0x0028 -> 0x0200 (512 Bytes) at 0x0028"}},
        // Put in before interface 0: everything after it stands 16 bytes
        // later, and only the new interface and its endpoint differ (with the
        // header's count and length).
        {"an inserted interface",
         baseSet(),
         std::string(kDevice) + "09 02 30 00 02 01 00 80 32\n" + "09 04 01 00 01 03 00 00 00\n" +
             "07 05 83 03 08 00 0A\n" + kInterface0 + kEndpoint81 + kEndpoint02,
         1,
         {"~ configuration 1 / wTotalLength: 0x0020 at 0x0014 -> 0x0030 at 0x0014",
          "~ configuration 1 / bNumInterfaces: 0x01 at 0x0016 -> 0x02 at 0x0016",
          "+ configuration 1 / interface 1 alt 0: Interface Descriptor, 9 bytes at 0x001B",
          "+ configuration 1 / interface 1 alt 0 / endpoint 0x83: Endpoint Descriptor, 7 bytes "
          "at 0x0024"}},
        // A descriptor no decoder takes: its bytes beyond the header.
        {"a vendor descriptor's bytes",
         std::string(kDevice) + "09 02 25 00 01 01 00 80 32\n" + kInterface0 + "05 41 01 02 03\n" +
             kEndpoint81 + kEndpoint02,
         std::string(kDevice) + "09 02 25 00 01 01 00 80 32\n" + kInterface0 + "05 41 01 07 03\n" +
             kEndpoint81 + kEndpoint02,
         1,
         {"~ configuration 1 / interface 0 alt 0 / descriptor 0x41 / bytes: 0x02 at 0x0027 -> "
          "0x07 at 0x0027"}},
        // The last endpoint is cut: the walk's error stands in its place.
        {"a cut descriptor",
         baseSet(),
         std::string(kDevice) + kHeader + kInterface0 + kEndpoint81 + "07 05 02 02\n",
         1,
         {"- configuration 1 / interface 0 alt 0 / endpoint 0x02: Endpoint Descriptor, 7 bytes "
          "at 0x002B",
          "+ configuration 1: ERROR: Specified length (0x07) of descriptor (type: 0x05) is "
          "greater than the remaining descriptor data at 0x002B"}},
        // Both cut at the same place, with the same ERROR line: the bytes
        // the walk could not split still differ.
        {"two cut descriptors of different bytes",
         std::string(kDevice) + kHeader + kInterface0 + kEndpoint81 + "07 05 02 02\n",
         std::string(kDevice) + kHeader + kInterface0 + kEndpoint81 + "07 05 82 02 40\n",
         1,
         {"~ configuration 1 / bytes: 0x07 0x05 0x02 0x02 at 0x002B -> 0x07 0x05 0x82 0x02 0x40 "
          "at 0x002B"}},
        {"a cut device descriptor alone",
         "12 01 00 02 00 00 00 40\n",
         "12 01 00 02 00 00 00 41\n",
         1,
         {"~ file / bytes: 0x12 0x01 0x00 0x02 0x00 0x00 0x00 0x40 at 0x0000 -> 0x12 0x01 "
          "0x00 0x02 0x00 0x00 0x00 0x41 at 0x0000"}},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = diffFiles(c.first, c.second);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, "");
        std::vector<std::string> lines = linesOf(r.out);
        if (!c.lines.empty()) {
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[0].substr(0, 4), "--- ");
            EXPECT_EQ(lines[1].substr(0, 4), "+++ ");
            lines.erase(lines.begin(), lines.begin() + 2);
        }
        EXPECT_EQ(lines, c.lines);
    }
}

TEST(DiffDecode, InputThatCannotBeReadIsTroubleNotADifference) {
    const std::string good = writeTestFile("diff", "good.hex", baseSet());
    const std::string typo = writeTestFile("diff", "typo.hex", "12 01 0g\n");
    const std::string missing = (in_process::testFolder("diff") / "missing.hex").string();
    struct Case {
        const char* name;
        Arguments args;
        const char* message;
    };
    const Case cases[] = {
        {"a file that is not there", {"--decode", good, missing}, "missing.hex"},
        {"hex text with a typo", {"--decode", typo, good}, "typo.hex"},
        {"one file", {"--decode", good}, "--decode needs two files"},
        {"stdin twice", {"--decode", "-", "-"}, "only one of the files can be '-'"},
        {"one device", {"1"}, "name two devices"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun r = run(runDiff, kLive, c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// The input options go with both files, wherever they stand: --symbol takes
// the same array of each source, and a file of a kind it does not fit is
// refused, never read some other way.
TEST(DiffDecode, InputOptionsGoWithBothFiles) {
    const auto source = [](const char* maxPower) {
        return std::string("const unsigned char desc_device[] = {0x12, 0x01};\n") +
               "const unsigned char desc_configuration[] = {0x09, 0x02, 0x09, 0x00, 0x00, "
               "0x01, 0x00, 0x80, " +
               maxPower + "};\n";
    };
    const std::string first = writeTestFile("diff", "first.c", source("0x32"));
    const std::string second = writeTestFile("diff", "second.c", source("0xFA"));
    const CliRun r =
        run(runDiff, kLive, {"--decode", first, "--symbol", "desc_configuration", second});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(
        linesOf(r.out),
        (std::vector<std::string>{
            "--- " + first, "+++ " + second,
            "~ configuration 1 / MaxPower: 0x32 (100 mA) at 0x0008 -> 0xFA (500 mA) at 0x0008"}));

    const std::string hex = writeTestFile("diff", "other.hex", "09 02 09 00 00 01 00 80 32\n");
    const CliRun mixed =
        run(runDiff, kLive, {"--decode", first, "--symbol", "desc_configuration", hex});
    EXPECT_EQ(mixed.code, 2);
    EXPECT_EQ(mixed.out, "");
    EXPECT_NE(mixed.err.find(hex + ": --symbol goes with a C source or an ELF file"),
              std::string::npos)
        << mixed.err;
}

TEST(DiffDecode, JsonHoldsEveryDifferenceWithBothSides) {
    const CliRun r = diffFiles(
        baseSet(),
        std::string(kDevice) + kHeader + kInterface0 + "07 05 81 02 00 02 00\n" + kEndpoint02,
        {"--json"});
    EXPECT_EQ(r.code, 1);
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["different"], true);
    ASSERT_EQ(doc["comparisons"].size(), 1u);
    const nlohmann::json& differences = doc["comparisons"][0]["differences"];
    ASSERT_EQ(differences.size(), 1u);
    const nlohmann::json& d = differences[0];
    EXPECT_EQ(d["change"], "changed");
    EXPECT_EQ(d["subject"], "field");
    EXPECT_EQ(d["path"], "configuration 1 / interface 0 alt 0 / endpoint 0x81");
    EXPECT_EQ(d["name"], "wMaxPacketSize");
    EXPECT_EQ(d["first"]["shown"], "0x0040");
    EXPECT_EQ(d["second"]["shown"], "0x0200");
    EXPECT_EQ(d["second"]["words"], "512 Bytes");
    EXPECT_EQ(d["second"]["offset"], 40);
    EXPECT_EQ(d["second"]["length"], 2);

    const CliRun same = diffFiles(baseSet(), baseSet(), {"--json"});
    EXPECT_EQ(same.code, 0);
    EXPECT_EQ(nlohmann::json::parse(same.out)["comparisons"][0]["same"], true);
}

// ---- Devices of a stack, and captures ---------------------------------------

struct SimDevice {
    std::string configuration;
    std::vector<std::pair<std::string, std::string>> strings;  // language, text
};

// A stack of one controller whose root hub has a device on each port given
// (an empty configuration: an empty port).
std::string stackJson(const std::vector<SimDevice>& devices) {
    nlohmann::json ports = nlohmann::json::array();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const SimDevice& d = devices[i];
        if (d.configuration.empty()) {
            ports.push_back(nullptr);
            continue;
        }
        nlohmann::json strings = nlohmann::json::array();
        for (const auto& [language, text] : d.strings) {
            strings.push_back({{"index", 2}, {"language", language}, {"text", text}});
        }
        ports.push_back(
            {{"device",
              {{"connection",
                {{"status", 1}, {"speed", 1}, {"address", i + 2}, {"configurationValue", 1}}},
               {"deviceDescriptor", "12 01 00 02 00 00 00 40 56 4B 30 00 00 01 00 02 00 01"},
               {"configurations", {d.configuration}},
               {"strings", strings},
               {"driverKey", "dev" + std::to_string(i)},
               {"description", "Fixture Device"}}}});
    }
    const nlohmann::json stack = {{"formatVersion", 1},
                                  {"hostControllers",
                                   {{{"path", "\\\\?\\sim#controller1"},
                                     {"driverKey", "hc1"},
                                     {"description", "Fixture Controller"},
                                     {"rootHub", {{"name", "ROOT1"}, {"ports", ports}}}}}}};
    return stack.dump(1);
}

const std::string kStorage = std::string(kHeader) + kInterface0 + kEndpoint81 + kEndpoint02;

TEST(DiffDevices, ComparesTheStringsOfTwoDevicesAndShowsTheirControlsVisibly) {
    const std::string stack = writeTestFile(
        "diff", "strings.json",
        stackJson({{kStorage, {{"0x0409", "Flash Stick"}, {"0x0407", "Speicherstift"}}},
                   {kStorage, {{"0x0409", "Flash\x1b[2J Stick"}}}}));
    const BackendChoice choice{BackendChoice::Kind::SimulatedFile, stack};
    const CliRun r = run(runDiff, choice, {"1", "-s", ":3"});
    EXPECT_EQ(r.code, 1);
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].substr(0, 9), "--- 1: 1-");
    EXPECT_EQ(lines[1].substr(0, 9), "+++ 2: 1-");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{
                  "~ string 0 (languages): \"0x0409 0x0407\" -> \"0x0409\"",
                  "~ string 2 (0x0409): \"Flash Stick\" -> \"Flash\\x1B[2J Stick\"",
                  "- string 2 (0x0407): \"Speicherstift\"",
              }));

    // A device against itself, and a selector that chooses two.
    EXPECT_EQ(run(runDiff, choice, {"1", "1-1"}).code, 0);
    const CliRun two = run(runDiff, choice, {"1", "-d", "4b56:"});
    EXPECT_EQ(two.code, 2);
    EXPECT_NE(two.err.find("chooses 2 devices"), std::string::npos) << two.err;
}

TEST(DiffCaptures, PairsTheDevicesOfTwoCapturesByPortPath) {
    // Between the two captures the device on port 1 gets another MaxPower and
    // a second interface, the one on port 2 goes and one on port 3 comes.
    const std::string changed = "09 02 29 00 02 01 00 80 FA\n" + std::string(kInterface0) +
                                kEndpoint81 + kEndpoint02 + "09 04 01 00 00 FF 00 00 00\n";
    const std::string before =
        writeTestFile("diff", "before-stack.json",
                      stackJson({{kStorage, {{"0x0409", "Stick"}}}, {kStorage, {}}}));
    const std::string after =
        writeTestFile("diff", "after-stack.json",
                      stackJson({{changed, {{"0x0409", "Stick"}}}, {"", {}}, {kStorage, {}}}));
    const std::string first = (in_process::testFolder("diff") / "before.json").string();
    const std::string second = (in_process::testFolder("diff") / "after.json").string();
    ASSERT_EQ(run(runCapture, {BackendChoice::Kind::SimulatedFile, before}, {first}).code, 0);
    ASSERT_EQ(run(runCapture, {BackendChoice::Kind::SimulatedFile, after}, {second}).code, 0);

    const CliRun r = run(runDiff, kLive, {"--capture", first, second});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> lines = linesOf(r.out);
    ASSERT_EQ(lines.size(), 8u) << r.out;
    EXPECT_EQ(lines[0].substr(0, 4 + first.size() + 5), "--- " + first + ": 1: ");
    EXPECT_EQ(lines[1].substr(0, 4 + second.size() + 5), "+++ " + second + ": 1: ");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.begin() + 6),
              (std::vector<std::string>{
                  "~ configuration 1 / wTotalLength: 0x0020 at 0x0002 -> 0x0029 at 0x0002",
                  "~ configuration 1 / bNumInterfaces: 0x01 at 0x0004 -> 0x02 at 0x0004",
                  "~ configuration 1 / MaxPower: 0x32 (100 mA) at 0x0008 -> 0xFA (500 mA) at "
                  "0x0008",
                  "+ configuration 1 / interface 1 alt 0: Interface Descriptor, 9 bytes at 0x0020",
              }));
    // Each names its capture once, then the device as list names it.
    const std::string onlyFirst = "Only in " + first + ": 2: 1-2 ";
    EXPECT_EQ(lines[6].substr(0, onlyFirst.size()), onlyFirst) << lines[6];
    const std::string onlySecond = "Only in " + second + ": 2: 1-3 ";
    EXPECT_EQ(lines[7].substr(0, onlySecond.size()), onlySecond) << lines[7];

    // One device chosen: only its differences.
    const CliRun one = run(runDiff, kLive, {"--capture", first, second, "1-2"});
    EXPECT_EQ(one.code, 2);  // not in the second capture
    EXPECT_EQ(run(runDiff, kLive, {"--capture", first, first}).code, 0);
    // A device in neither, and the same capture twice: one line says so.
    const CliRun none = run(runDiff, kLive, {"--capture", first, first, "9-9"});
    EXPECT_EQ(none.code, 2);
    EXPECT_EQ(none.err, "kavrolen-cli: diff: no device of '" + first + "' matches port path 9-9\n");
}

// A request that failed is told by its error code, not taken for a buffer
// the device does not have: against an answer, and against another code.
TEST(CompareSets, AFailedRequestIsItsErrorCode) {
    const auto snapshot = [](std::vector<std::uint32_t> statuses) {
        DeviceSnapshot s;
        s.connection.Speed = 2;  // high speed: the qualifier is asked for
        s.qualifierStatus = statuses[0];
        s.qualifierDescriptor = {0x0A, 0x06, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0x01, 0x00};
        s.deviceDescriptor = {0x12, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x40, 0x56,
                              0x4B, 0x30, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x02};
        for (std::size_t k = 1; k < statuses.size(); ++k) {
            ConfigurationEntry entry;
            entry.status = statuses[k];
            if (entry.status == 0) {
                entry.data = std::vector<std::uint8_t>{
                    0x09, 0x02, 0x09, 0x00, 0x00, static_cast<std::uint8_t>(k), 0x00, 0x80, 0x32};
                entry.length = 9;
            }
            s.configurations.push_back(entry);
        }
        return s;
    };
    const auto lines = [&](std::vector<std::uint32_t> first, std::vector<std::uint32_t> second) {
        std::vector<std::string> out;
        for (const descriptors::Difference& d : descriptors::compareSets(
                 descriptorSet(snapshot(first)), descriptorSet(snapshot(second)))) {
            out.push_back(utf16ToUtf8(descriptors::differenceLine(d)));
        }
        return out;
    };
    const std::string unavailable =
        "Configuration descriptor and all subsequent descriptors are not available. Error code: ";
    // The second configuration answered, then failed.
    EXPECT_EQ(lines({0, 0, 0}, {0, 0, 0x1F}),
              (std::vector<std::string>{
                  "+ configuration index 1: " + unavailable + "0x0000001F at 0x0000",
                  "- configuration 2: 9 bytes at 0x0000"}));
    // Two codes, and the qualifier refused.
    EXPECT_EQ(
        lines({0, 0, 5}, {0x1F, 0, 0x1F}),
        (std::vector<std::string>{
            "- qualifier: Device Qualifier Descriptor, 10 bytes at 0x0000",
            "+ qualifier: Device Qualifier Descriptor is not available. Error code: 0x0000001F "
            "at 0x0000",
            "- configuration index 1: " + unavailable + "0x00000005 at 0x0000",
            "+ configuration index 1: " + unavailable + "0x0000001F at 0x0000"}));
    EXPECT_EQ(lines({5, 0, 0x1F}, {5, 0, 0x1F}), std::vector<std::string>{});
}

// ---- The comparison on models made by hand ----------------------------------

descriptors::Field field(std::size_t offset, std::u16string name, std::u16string shown) {
    descriptors::Field f;
    f.offset = offset;
    f.length = 1;
    f.name = std::move(name);
    f.shown = std::move(shown);
    return f;
}

TEST(CompareSets, AnInsertedFieldLeavesTheFieldsAfterItPaired) {
    // A HID report descriptor's items: the second set has one more Usage.
    const auto set = [](std::vector<std::uint8_t> bytes, std::vector<descriptors::Field> fields) {
        descriptors::DescriptorSet s;
        descriptors::Buffer b;
        b.kind = descriptors::BufferKind::HidReport;
        b.bytes = std::move(bytes);
        descriptors::Descriptor d;
        d.length = b.bytes.size();
        d.name = u"HID Report Descriptor";
        d.fields = std::move(fields);
        b.descriptors.push_back(std::move(d));
        s.model.buffers.push_back(std::move(b));
        return s;
    };
    // The items of `bytes`, each a field of one byte: Usage Page, Input, and
    // Usage for any other byte.
    const auto items = [&](std::vector<std::uint8_t> bytes) {
        std::vector<descriptors::Field> fields;
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const std::u16string name = bytes[i] == 0x05   ? u"Usage Page"
                                        : bytes[i] == 0x09 ? u"Input"
                                                           : u"Usage";
            std::u16string shown = u"0x0";
            shown += static_cast<char16_t>(u'0' + bytes[i]);
            fields.push_back(field(i, name, shown));
        }
        return set(bytes, fields);
    };
    const descriptors::DescriptorSet first = items({0x05, 0x01, 0x09});
    // After the Usage of the same name, and before it.
    EXPECT_EQ(descriptors::compareSets(first, items({0x05, 0x01, 0x07, 0x09})).size(), 1u);
    const std::vector<descriptors::Difference> d =
        descriptors::compareSets(first, items({0x05, 0x07, 0x01, 0x09}));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(descriptors::differenceLine(d[0]),
              u"+ hid-report interface 0 / Usage: 0x07 at 0x0001");
}

// A derived field shows a number computed from bytes that other fields show
// as they are: a HID report descriptor's wDescriptorLength counts all its
// bytes. It differs where its number does, not wherever one of its bytes does.
TEST(CompareSets, ADerivedFieldDiffersByTheNumberItShows) {
    const auto set = [](std::uint8_t usage) {
        descriptors::DescriptorSet s;
        descriptors::Buffer b;
        b.kind = descriptors::BufferKind::HidReport;
        b.bytes = {0x05, 0x01, 0x09, usage};
        descriptors::Descriptor d;
        d.length = b.bytes.size();
        d.name = u"HID Report Descriptor";
        descriptors::Field length = field(0, u"wDescriptorLength", u"0x0004");
        length.length = 4;
        length.derived = true;
        std::u16string shown = u"0x0";
        shown += static_cast<char16_t>(u'0' + usage);
        d.fields = {length, field(1, u"Usage Page", u"0x01"), field(3, u"Usage", shown)};
        b.descriptors.push_back(std::move(d));
        s.model.buffers.push_back(std::move(b));
        return s;
    };
    const std::vector<descriptors::Difference> d = descriptors::compareSets(set(2), set(6));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(descriptors::differenceLine(d[0]),
              u"~ hid-report interface 0 / Usage: 0x02 at 0x0003 -> 0x06 at 0x0003");
}

TEST(CompareSets, EntitiesAreMatchedByTheirIdNotTheirPlace) {
    // Two audio control terminals of the same title, in the other order in
    // the second set: the same set. A third with another ID is one more.
    const auto terminal = [](std::uint8_t id, std::size_t offset) {
        descriptors::Descriptor d;
        d.offset = offset;
        d.length = 4;
        d.type = 0x24;
        d.name = u"AC Input Terminal Descriptor";
        descriptors::Field f =
            field(offset + 3, u"bTerminalID", u"0x0" + std::u16string(1, u'0' + id));
        d.fields.push_back(f);
        return d;
    };
    const auto set = [&](std::vector<std::uint8_t> ids) {
        descriptors::DescriptorSet s;
        descriptors::Buffer b;
        b.kind = descriptors::BufferKind::Configuration;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            b.bytes.insert(b.bytes.end(), {0x04, 0x24, 0x02, ids[i]});
            b.descriptors.push_back(terminal(ids[i], 4 * i));
        }
        s.model.buffers.push_back(std::move(b));
        return s;
    };
    EXPECT_TRUE(descriptors::compareSets(set({1, 2}), set({2, 1})).empty());
    const std::vector<descriptors::Difference> d =
        descriptors::compareSets(set({1, 2}), set({2, 3, 1}));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(
        descriptors::differenceLine(d[0]),
        u"+ configuration index 0 / AC Input Terminal Descriptor bTerminalID 0x03: 4 bytes at "
        u"0x0004");
}

}  // namespace
}  // namespace kavrolen::cli
