// SPDX-License-Identifier: Apache-2.0
// The JSON documents held to the bytes they were made from: input that once
// made a writer abort, string descriptors whose text loses bytes, and every
// field of every descriptor of the demo stack and the stack fixtures read
// again from its buffer's hex.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "base/hex_text.h"
#include "cli/cli_commands.h"
#include "cli_run.h"
#include "test_support.h"

namespace kavrolen::cli {
namespace {

using Json = nlohmann::json;

using in_process::CliRun;
using in_process::Command;
using in_process::run;

std::filesystem::path tempDir() {
    auto dir = std::filesystem::temp_directory_path() /
               ("kavrolen-json-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

std::string writeTemp(const std::string& name, const std::string& content) {
    const auto path = tempDir() / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

// A stack of one full-speed device with the given configuration set and
// string descriptors (JSON array members of a fixture's "strings").
BackendChoice oneDevice(const std::string& configuration, const std::string& strings) {
    const std::string fixture =
        R"({"hostControllers": [{"path": "hc", "rootHub": {"name": "rh", "ports": [)"
        R"({"device": {"connection": {"status": 1, "speed": 1, "address": 2,)"
        R"( "configurationValue": 1},)"
        R"( "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 00 01 02 01",)"
        R"( "configurations": [")" +
        configuration + R"("], "strings": [)" + strings + "]}}]}}]}";
    return {BackendChoice::Kind::SimulatedFile, writeTemp("stack.json", fixture)};
}

// The configuration set of the audit: a descriptor of bLength 1 with two
// bytes after it, which a real device can send.
constexpr const char* kLengthOneSet = "09 02 0C 00 01 01 00 80 32 01 00 00";

// Parses a document strictly, as a script would.
Json parsed(const CliRun& r) {
    EXPECT_EQ(r.code, kExitOk) << r.err;
    return Json::parse(r.out);
}

// DeviceEnumerating (9) and DeviceReset (10) are connection states the hub
// driver reports; JSON and the extended report name them, the default report
// keeps calling them invalid.
TEST(JsonFaults, ConnectionStatusesHaveTheirNames) {
    std::string ports;
    for (const int status : {1, 9, 10, 12}) {
        ports += std::string(ports.empty() ? "" : ",") +
                 R"({"device": {"connection": {"status": )" + std::to_string(status) +
                 R"(, "speed": 1, "address": 2}, "deviceDescriptor": )"
                 R"("12 01 00 02 00 00 00 40 56 4B 01 00 00 01 00 00 00 00"}})";
    }
    const BackendChoice stack{
        BackendChoice::Kind::SimulatedFile,
        writeTemp("statuses.json", R"({"hostControllers": [{"path": "hc", "rootHub": )"
                                   R"({"name": "rh", "ports": [)" +
                                       ports + "]}}]}")};
    const Json list = parsed(run(runList, stack, {"--json"}));
    std::vector<Json> names;
    for (const Json& node : list["nodes"]) {
        if (node["kind"] == "device") {
            names.push_back(node["connection"]["connectionStatusName"]);
        }
    }
    EXPECT_EQ(names,
              (std::vector<Json>{"DeviceConnected", "DeviceEnumerating", "DeviceReset", nullptr}));
    const Json report = parsed(run(runReport, stack, {"2", "--json"}));
    EXPECT_EQ(report["reports"][0]["snapshot"]["connection"]["connectionStatusName"],
              "DeviceEnumerating");

    const auto statusLine = [&](const char* device, bool extended) {
        Arguments args{device, "--lf"};
        if (extended) {
            args.push_back("--extended");
        }
        const CliRun r = run(runReport, stack, args);
        EXPECT_EQ(r.code, kExitOk) << r.err;
        const std::size_t at = r.out.find("Connection status: ");
        return at == std::string::npos ? std::string()
                                       : r.out.substr(at, r.out.find('\n', at) - at);
    };
    EXPECT_EQ(statusLine("2", false), "Connection status: Invalid connection status");
    EXPECT_EQ(statusLine("2", true), "Connection status: Device enumerating");
    EXPECT_EQ(statusLine("3", false), "Connection status: Invalid connection status");
    EXPECT_EQ(statusLine("3", true), "Connection status: Device reset");
    EXPECT_EQ(statusLine("4", true), "Connection status: Invalid connection status");
}

TEST(JsonFaults, ADescriptorOfLengthOneHasNoTypeByte) {
    const BackendChoice stack = oneDevice(kLengthOneSet, "");
    const Json report = parsed(run(runReport, stack, {"1", "--json"}));
    const Json& buffer = report["reports"][0]["snapshot"]["configurations"][0]["buffer"];
    ASSERT_EQ(buffer["descriptors"].size(), 2u) << buffer.dump();
    const Json& one = buffer["descriptors"][1];
    EXPECT_EQ(one["offset"], 9);
    EXPECT_EQ(one["length"], 1);
    EXPECT_EQ(one["type"], nullptr);
    EXPECT_EQ(one["hex"], "01");
    EXPECT_EQ(buffer["rest"], Json({{"reason", "too small"}, {"hex", "00 00"}}));
    // The walk's own error stands where the rest begins.
    ASSERT_EQ(buffer["errors"].size(), 1u) << buffer.dump();
    EXPECT_EQ(buffer["errors"][0]["offset"], 10);
    // The report's text says what the text report says.
    EXPECT_EQ(report["reports"][0]["text"].get<std::string>() + "\r\n",
              run(runReport, stack, {"1", "--crlf"}).out);

    const Json tree = parsed(run(runTree, stack, {"-v", "--json"}));
    const Json& device = tree["nodes"][0]["rootHubs"][0]["children"][0];
    EXPECT_EQ(device["activeConfiguration"], buffer);
}

// A file name is bytes: one that is not UTF-8 is written with U+FFFD for
// each invalid byte, as every JSON writer writes such text.
TEST(JsonFaults, AFileNameThatIsNotUtf8) {
#if defined(_WIN32)
    // Windows names files in UTF-16 and hands the program its arguments in
    // the ANSI code page, where every byte is a character: no name is left
    // that is not text.
    GTEST_SKIP() << "file names are UTF-16 on Windows";
#endif
    const std::string file = writeTemp("set\xFF\xFE.hex", kLengthOneSet);
    const CliRun r = run(runCheck, {}, {"--decode", file, "--json"});
    EXPECT_EQ(r.code, kExitFindings) << r.err;
    const Json document = Json::parse(r.out);
    const std::string input = document["input"];
    const std::string replaced = "/set\xEF\xBF\xBD\xEF\xBF\xBD.hex";
    ASSERT_GT(input.size(), replaced.size());
    EXPECT_EQ(input.substr(input.size() - replaced.size()), replaced) << input;
    EXPECT_EQ(document["errors"], 2);
}

// An unpaired surrogate and U+FFFD give the same text; the bytes tell them
// apart, and an odd bLength keeps its last byte alone.
TEST(JsonFaults, EveryStringDescriptorGivesItsBytes) {
    const BackendChoice stack =
        oneDevice("09 02 09 00 00 01 03 80 32", R"({"index": 1, "hex": "06 03 00 D8 41 00"},)"
                                                R"({"index": 2, "hex": "06 03 FD FF 41 00"},)"
                                                R"({"index": 3, "hex": "05 03 41 00 42"})");
    const Json report = parsed(run(runReport, stack, {"1", "--json"}));
    std::map<int, Json> byIndex;
    for (const Json& s : report["reports"][0]["snapshot"]["strings"]) {
        byIndex[s["index"].get<int>()] = s;
    }
    EXPECT_EQ(byIndex[0]["hex"], "04 03 09 04");
    EXPECT_EQ(byIndex[1]["text"], byIndex[2]["text"]);
    EXPECT_EQ(byIndex[1]["hex"], "06 03 00 D8 41 00");
    EXPECT_EQ(byIndex[2]["hex"], "06 03 FD FF 41 00");
    EXPECT_EQ(byIndex[3]["hex"], "05 03 41 00 42");
    EXPECT_EQ(byIndex[3]["text"], "AB");
}

// ---- Every field held to its bytes -------------------------------------------

std::vector<int> bytesOf(const std::string& hex) {
    std::vector<int> bytes;
    std::istringstream in(hex);
    std::string byte;
    while (in >> byte) {
        bytes.push_back(std::stoi(byte, nullptr, 16));
    }
    return bytes;
}

// The standard descriptors' fields, written here from USB 2.0 Tables 9-8,
// 9-9, 9-10, 9-12, 9-13, the IAD ECN, USB 3.2 Table 9-27 and Audio 1.0 Table
// 4-20 (independently of the decoders): offset in the descriptor and width,
// under the names the report gives them (the report's "MaxPower",
// "bNumEndPoints" and "bIntervall" are bMaxPower, bNumEndpoints and bInterval).
struct FieldAt {
    std::size_t offset;
    std::size_t width;
};
using FieldLayout = std::map<std::string, FieldAt>;

FieldLayout joined(FieldLayout head, const FieldLayout& rest) {
    head.insert(rest.begin(), rest.end());
    return head;
}

const std::map<std::string, FieldLayout>& standardLayouts() {
    // The device descriptor and the qualifier share their first seven fields.
    static const FieldLayout deviceHead = {{"bLength", {0, 1}},         {"bDescriptorType", {1, 1}},
                                           {"bcdUSB", {2, 2}},          {"bDeviceClass", {4, 1}},
                                           {"bDeviceSubClass", {5, 1}}, {"bDeviceProtocol", {6, 1}},
                                           {"bMaxPacketSize0", {7, 1}}};
    static const FieldLayout configuration = {{"bLength", {0, 1}},
                                              {"bDescriptorType", {1, 1}},
                                              {"wTotalLength", {2, 2}},
                                              {"bNumInterfaces", {4, 1}},
                                              {"bConfigurationValue", {5, 1}},
                                              {"iConfiguration", {6, 1}},
                                              {"bmAttributes", {7, 1}},
                                              {"MaxPower", {8, 1}}};
    static const FieldLayout endpoint = {{"bLength", {0, 1}},          {"bDescriptorType", {1, 1}},
                                         {"bEndpointAddress", {2, 1}}, {"bmAttributes", {3, 1}},
                                         {"wMaxPacketSize", {4, 2}},   {"bIntervall", {6, 1}}};
    static const std::map<std::string, FieldLayout> layouts = {
        {"Device Descriptor", joined(deviceHead, {{"idVendor", {8, 2}},
                                                  {"idProduct", {10, 2}},
                                                  {"bcdDevice", {12, 2}},
                                                  {"iManufacturer", {14, 1}},
                                                  {"iProduct", {15, 1}},
                                                  {"iSerialNumber", {16, 1}},
                                                  {"bNumConfigurations", {17, 1}}})},
        {"Device Qualifier Descriptor",
         joined(deviceHead, {{"bNumConfigurations", {8, 1}}, {"bReserved", {9, 1}}})},
        {"Configuration Descriptor", configuration},
        {"Other Speed Configuration Descriptor", configuration},
        {"Interface Descriptor",
         {{"bLength", {0, 1}},
          {"bDescriptorType", {1, 1}},
          {"bInterfaceNumber", {2, 1}},
          {"bAlternateSetting", {3, 1}},
          {"bNumEndPoints", {4, 1}},
          {"bInterfaceClass", {5, 1}},
          {"bInterfaceSubClass", {6, 1}},
          {"bInterfaceProtocol", {7, 1}},
          {"iInterface", {8, 1}}}},
        {"Interface Association Descriptor",
         {{"bLength", {0, 1}},
          {"bDescriptorType", {1, 1}},
          {"bFirstInterface", {2, 1}},
          {"bInterfaceCount", {3, 1}},
          {"bFunctionClass", {4, 1}},
          {"bFunctionSubClass", {5, 1}},
          {"bFunctionProtocol", {6, 1}},
          {"iFunction", {7, 1}}}},
        {"Endpoint Descriptor", endpoint},
        {"Endpoint Descriptor (Audio)",
         joined(endpoint, {{"bRefresh", {7, 1}}, {"bSynchAddress", {8, 1}}})},
        {"SuperSpeed Endpoint Companion Descriptor",
         {{"bLength", {0, 1}},
          {"bDescriptorType", {1, 1}},
          {"bMaxBurst", {2, 1}},
          {"bmAttributes", {3, 1}},
          {"wBytesPerInterval", {4, 2}}}},
    };
    return layouts;
}

// What was checked, so that a walk that finds nothing fails, and the
// descriptor names met.
struct HeldCounts {
    std::size_t fields = 0;
    std::size_t buffers = 0;
    std::size_t strings = 0;
    std::set<std::string> names;
    std::size_t unknown = 0;
};

std::string hexOf(const std::vector<int>& bytes, std::size_t offset, std::size_t length) {
    std::string hex;
    char byte[4];
    for (std::size_t i = offset; i < offset + length; ++i) {
        std::snprintf(byte, sizeof byte, i == offset ? "%02X" : " %02X", bytes[i]);
        hex += byte;
    }
    return hex;
}

// Each field's `length` bytes at its `offset` in the buffer hold its value,
// and lie inside its descriptor; a standard descriptor's fields stand where
// the USB standard puts them.
void expectDescriptorHeld(const Json& d, const std::vector<int>& bytes, const std::string& where,
                          HeldCounts& counts) {
    const std::size_t offset = d["offset"];
    const std::size_t length = d["length"];
    ASSERT_LE(offset + length, bytes.size()) << where;
    EXPECT_EQ(d["hex"], hexOf(bytes, offset, length)) << where;
    if (d["name"].is_null()) {
        // One that no decoder takes gives its bytes only.
        EXPECT_TRUE(d["fields"].empty()) << where;
        ++counts.unknown;
        return;
    }
    const std::string name = d["name"];
    counts.names.insert(name);
    EXPECT_FALSE(d["fields"].empty()) << where << ": " << name << " has no fields";
    const auto layout = standardLayouts().find(name);
    std::set<std::string> seen;
    for (const Json& f : d["fields"]) {
        const std::string field = f["name"];
        const std::size_t at = f["offset"];
        const std::size_t width = f["length"];
        const std::string here = where + ": " + name + " / " + field;
        ASSERT_GE(at, offset) << here;
        ASSERT_LE(at + width, offset + length) << here;
        if (width > 8) {
            EXPECT_EQ(f["value"], hexOf(bytes, at, width)) << here;
        } else {
            std::uint64_t value = 0;
            for (std::size_t i = width; i-- > 0;) {
                value = value << 8 | static_cast<std::uint64_t>(bytes[at + i]);
            }
            EXPECT_EQ(f["value"], value) << here;
        }
        if (layout != standardLayouts().end()) {
            const auto standard = layout->second.find(field);
            ASSERT_NE(standard, layout->second.end()) << here;
            EXPECT_EQ(at - offset, standard->second.offset) << here;
            EXPECT_EQ(width, standard->second.width) << here;
        }
        seen.insert(field);
        ++counts.fields;
    }
    // Every field of the standard form that the descriptor's length holds.
    if (layout != standardLayouts().end()) {
        for (const auto& [field, at] : layout->second) {
            if (at.offset + at.width <= length) {
                EXPECT_TRUE(seen.count(field)) << where << ": " << name << " lacks " << field;
            }
        }
    }
    for (const Json& e : d["errors"]) {
        EXPECT_LE(e["offset"].get<std::size_t>(), bytes.size()) << where;
    }
}

// A buffer's descriptors follow each other from its first byte, and the rest
// closes the gap to its end; a hub descriptor and a HID report descriptor are
// one descriptor each.
void expectBufferHeld(const Json& b, const std::string& where, HeldCounts& counts) {
    const std::vector<int> bytes = bytesOf(b["hex"]);
    EXPECT_EQ(b["length"], bytes.size()) << where;
    std::size_t next = 0;
    std::size_t i = 0;
    for (const Json& d : b["descriptors"]) {
        const std::string here = where + "/descriptors/" + std::to_string(i++);
        EXPECT_EQ(d["offset"], next) << here;
        expectDescriptorHeld(d, bytes, here, counts);
        next = d["offset"].get<std::size_t>() + d["length"].get<std::size_t>();
    }
    if (b["kind"] == "hub") {
        EXPECT_EQ(b["descriptors"].size(), 1u) << where;
    } else if (b["rest"].is_null()) {
        EXPECT_EQ(next, bytes.size()) << where;
        EXPECT_TRUE(b["errors"].empty()) << where;
    } else {
        EXPECT_EQ(b["rest"]["hex"], hexOf(bytes, next, bytes.size() - next)) << where;
        ASSERT_EQ(b["errors"].size(), 1u) << where;
        EXPECT_EQ(b["errors"][0]["offset"], next) << where;
    }
    ++counts.buffers;
}

void expectSnapshotHeld(const Json& s, const std::string& where, HeldCounts& counts) {
    expectBufferHeld(s["deviceDescriptor"], where + "/deviceDescriptor", counts);
    if (!s["deviceQualifier"].is_null() && !s["deviceQualifier"]["buffer"].is_null()) {
        expectBufferHeld(s["deviceQualifier"]["buffer"], where + "/deviceQualifier", counts);
    }
    std::vector<Json> sets(s["configurations"].begin(), s["configurations"].end());
    if (!s["bos"].is_null()) {
        sets.push_back(s["bos"]);
    }
    for (const Json& set : sets) {
        if (set["buffer"].is_null()) {
            continue;
        }
        expectBufferHeld(set["buffer"], where + "/set", counts);
        // wTotalLength is the set's header field, whatever the bytes held.
        const std::vector<int> bytes = bytesOf(set["buffer"]["hex"]);
        if (bytes.size() >= 4) {
            EXPECT_EQ(set["wTotalLength"], bytes[2] | bytes[3] << 8) << where;
        }
    }
    if (s.contains("hidReportDescriptors")) {
        for (const Json& r : s["hidReportDescriptors"]) {
            if (!r["buffer"].is_null()) {
                EXPECT_EQ(r["buffer"]["hex"], r["hex"]) << where;
                expectBufferHeld(r["buffer"], where + "/hidReportDescriptor", counts);
            }
        }
    }
    if (s.contains("hubDescriptor") && !s["hubDescriptor"].is_null()) {
        ASSERT_TRUE(s["hubDescriptorBuffer"].is_object()) << where;
        EXPECT_EQ(s["hubDescriptorBuffer"]["hex"], s["hubDescriptor"]) << where;
        expectBufferHeld(s["hubDescriptorBuffer"], where + "/hubDescriptor", counts);
    }
    for (const Json& string : s["strings"]) {
        if (string["text"].is_null()) {
            continue;
        }
        const std::vector<int> bytes = bytesOf(string["hex"]);
        ASSERT_GE(bytes.size(), 2u) << where;
        EXPECT_EQ(string["bLength"], bytes[0]) << where;
        EXPECT_EQ(bytes.size(), static_cast<std::size_t>(bytes[0])) << where;
        EXPECT_EQ(string["bDescriptorType"], bytes[1]) << where;
        if (string["index"] == 0) {
            Json languages = Json::array();
            for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
                languages.push_back(bytes[i] | bytes[i + 1] << 8);
            }
            EXPECT_EQ(string["languageIds"], languages) << where;
        }
        ++counts.strings;
    }
}

// A node's identity from the device descriptor of its report's snapshot.
void expectNodeHeldToReport(const Json& node, const Json& snapshot, const std::string& where) {
    const std::vector<int> device = bytesOf(snapshot["deviceDescriptor"]["hex"]);
    ASSERT_GE(device.size(), 14u) << where;
    EXPECT_EQ(node["idVendor"], device[8] | device[9] << 8) << where;
    EXPECT_EQ(node["idProduct"], device[10] | device[11] << 8) << where;
    EXPECT_EQ(node["class"]["bDeviceClass"], device[4]) << where;
    EXPECT_EQ(node["class"]["bDeviceSubClass"], device[5]) << where;
    EXPECT_EQ(node["class"]["bDeviceProtocol"], device[6]) << where;
}

void expectTreeHeld(const Json& node, HeldCounts& counts) {
    if (node.contains("activeConfiguration") && !node["activeConfiguration"].is_null()) {
        expectBufferHeld(node["activeConfiguration"], node["portPath"], counts);
    }
    for (const char* below : {"rootHubs", "children"}) {
        if (node.contains(below)) {
            for (const Json& child : node[below]) {
                expectTreeHeld(child, counts);
            }
        }
    }
}

// The blocks the extended report shows as "Unknown Descriptor".
std::size_t unknownBlocks(const std::string& text) {
    std::size_t count = 0;
    for (std::size_t at = text.find("Unknown Descriptor:"); at != std::string::npos;
         at = text.find("Unknown Descriptor:", at + 1)) {
        ++count;
    }
    return count;
}

// Every report of a `report --json` document; a descriptor without a name is
// one that the report shows as unknown.
void expectReportsHeld(const Json& document, HeldCounts& counts) {
    for (const Json& report : document["reports"]) {
        const std::string where = report["node"]["portPath"];
        const std::size_t unknownBefore = counts.unknown;
        expectSnapshotHeld(report["snapshot"], where, counts);
        EXPECT_EQ(counts.unknown - unknownBefore, unknownBlocks(report["extendedText"])) << where;
        expectNodeHeldToReport(report["node"], report["snapshot"], where);
    }
}

BackendChoice stackFixture(const std::string& name) {
    return {BackendChoice::Kind::SimulatedFile,
            std::string(KAVROLEN_SOURCE_DIR) + "/tests/fixtures/stacks/" + name};
}

// Every golden stack and the demo: `report all --json` (hubs too) and
// `tree -v --json`, every field of every descriptor of every buffer read again
// from the buffer's hex; a descriptor without a name is one the report shows
// as unknown, and every other has fields.
TEST(JsonHeldToBytes, EveryFieldOfEveryDescriptorOfTheDemoAndTheStackFixtures) {
    std::vector<std::pair<std::string, BackendChoice>> stacks = {
        {"demo", {BackendChoice::Kind::Demo, {}}}};
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KAVROLEN_SOURCE_DIR) +
                                                                 "/tests/fixtures/stacks")) {
        if (entry.path().extension() == ".json") {
            stacks.emplace_back(entry.path().filename().string(),
                                stackFixture(entry.path().filename().string()));
        }
    }
    ASSERT_GE(stacks.size(), 2u);
    std::set<std::string> names;
    for (const auto& [name, stack] : stacks) {
        SCOPED_TRACE(name);
        HeldCounts counts;
        const Json reports = parsed(run(runReport, stack, {"all", "--json"}));
        ASSERT_FALSE(reports["reports"].empty());
        expectReportsHeld(reports, counts);
        const Json list = parsed(run(runList, stack, {"--json"}));
        ASSERT_EQ(list["nodes"].size(), reports["reports"].size());
        for (std::size_t i = 0; i < list["nodes"].size(); ++i) {
            expectNodeHeldToReport(list["nodes"][i], reports["reports"][i]["snapshot"],
                                   list["nodes"][i]["portPath"]);
        }
        // The hubs' reports, with their hub descriptors.
        const Json hubs = parsed(run(runList, stack, {"--hubs", "--json"}));
        for (const Json& node : hubs["nodes"]) {
            if (node["kind"] != "hub") {
                continue;
            }
            const Json hub = parsed(run(runReport, stack, {node["portPath"], "--json"}));
            for (const Json& report : hub["reports"]) {
                expectSnapshotHeld(report["snapshot"], node["portPath"], counts);
            }
        }
        const Json tree = parsed(run(runTree, stack, {"-v", "--json"}));
        for (const Json& controller : tree["nodes"]) {
            expectTreeHeld(controller, counts);
        }
        EXPECT_GT(counts.fields, 0u);
        EXPECT_GT(counts.buffers, reports["reports"].size());
        EXPECT_GT(counts.strings, 0u);
        names.insert(counts.names.begin(), counts.names.end());
    }
    // The class-specific blocks of the demo and the fixtures are there with
    // their names, so that the walk above held their fields too.
    for (const char* expected :
         {"HID Descriptor", "HID Report Descriptor", "Hub Descriptor", "BOS Descriptor",
          "Container ID Device Capability Descriptor", "SuperSpeed Endpoint Companion Descriptor",
          "Endpoint Descriptor (Audio)", "DFU Functional Descriptor",
          "CDC Union Functional Descriptor", "AC Clock Source Descriptor",
          "MS MIDI IN Jack Descriptor"}) {
        EXPECT_TRUE(names.count(expected)) << expected;
    }
}

// The demo's descriptor sets that no demo device has (video, Audio 3.0, smart
// card, printer, the further CDC functions, UAS), each as the one device of a
// stack: its device descriptor, then its configurations.
TEST(JsonHeldToBytes, EveryFieldOfTheDemoDescriptorSetsAsDevices) {
    const std::filesystem::path demo =
        std::filesystem::path(KAVROLEN_SOURCE_DIR) / "src/usb/sim/demo";
    HeldCounts counts;
    std::size_t sets = 0;
    for (const auto& entry : std::filesystem::directory_iterator(demo)) {
        const std::string file = entry.path().filename().string();
        std::vector<std::uint8_t> bytes;
        ASSERT_FALSE(parseHexText(test::readSourceFile("src/usb/sim/demo/" + file), bytes));
        // A BOS or other-speed set alone has no device descriptor.
        if (bytes.size() < 18 || bytes[1] != 0x01) {
            continue;
        }
        SCOPED_TRACE(file);
        const auto hex = [&](std::size_t from, std::size_t length) {
            return hexOf(std::vector<int>(bytes.begin(), bytes.end()), from, length);
        };
        std::string configurations;
        for (std::size_t at = 18; at + 4 <= bytes.size();) {
            const std::size_t total =
                std::min<std::size_t>(bytes[at + 2] | bytes[at + 3] << 8, bytes.size() - at);
            configurations += (configurations.empty() ? "\"" : ", \"") + hex(at, total) + "\"";
            at += std::max<std::size_t>(total, 1);
        }
        const std::string fixture =
            R"({"hostControllers": [{"path": "hc", "rootHub": {"name": "rh", "ports": [)"
            R"({"device": {"connection": {"status": 1, "speed": 1, "address": 2,)"
            R"( "configurationValue": 1}, "deviceDescriptor": ")" +
            hex(0, 18) + R"(", "configurations": [)" + configurations + "]}}]}}]}";
        const BackendChoice stack{BackendChoice::Kind::SimulatedFile,
                                  writeTemp("set-stack.json", fixture)};
        const Json reports = parsed(run(runReport, stack, {"all", "--json"}));
        ASSERT_EQ(reports["reports"].size(), 1u);
        expectReportsHeld(reports, counts);
        ++sets;
    }
    EXPECT_GT(sets, 0u);
    EXPECT_GT(counts.fields, 0u);
    for (const char* expected :
         {"VC Interface Header Descriptor", "VC Processing Unit Descriptor",
          "AC Interface Header Descriptor (Audio 3.0)", "Smart Card Device Class Descriptor",
          "IPP-over-USB Device Info Descriptor", "CDC MBIM Functional Descriptor",
          "Pipe Usage Descriptor"}) {
        EXPECT_TRUE(counts.names.count(expected)) << expected;
    }
}

// A descriptor cut short by the end of its buffer: the fields before the end
// are there, each at its offset in the buffer, and the error stands where the
// data ended.
TEST(JsonHeldToBytes, AFieldBeyondTheBufferIsAnErrorAtItsOffset) {
    // An Audio 1.0 control interface whose header (Audio 1.0 Table 4-2) names
    // three interfaces and ends the set after the first.
    const BackendChoice stack = oneDevice(
        "09 02 1B 00 01 01 00 80 32 09 04 00 00 00 01 01 00 00 09 24 01 00 01 1E 00 03 01", "");
    const Json report = parsed(run(runReport, stack, {"1", "--json"}));
    const Json& buffer = report["reports"][0]["snapshot"]["configurations"][0]["buffer"];
    EXPECT_EQ(buffer["kind"], "configuration");
    ASSERT_EQ(buffer["descriptors"].size(), 3u) << buffer.dump();
    const Json& cut = buffer["descriptors"][2];
    EXPECT_EQ(cut["name"], "AC Interface Header Descriptor");
    EXPECT_EQ(cut["offset"], 18);
    EXPECT_EQ(cut["length"], 9);
    EXPECT_EQ(cut["type"], 0x24);
    std::vector<std::tuple<std::string, int, int, int>> fields;
    for (const Json& f : cut["fields"]) {
        fields.emplace_back(f["name"], f["offset"], f["length"], f["value"]);
    }
    EXPECT_EQ(fields, (std::vector<std::tuple<std::string, int, int, int>>{
                          {"bLength", 18, 1, 9},
                          {"bDescriptorType", 19, 1, 0x24},
                          {"bDescriptorSubtype", 20, 1, 1},
                          {"bcdADC", 21, 2, 0x0100},
                          {"wTotalLength", 23, 2, 0x1E},
                          {"bInCollection", 25, 1, 3},
                          {"baInterfaceNr(1)", 26, 1, 1}}));
    EXPECT_EQ(cut["errors"],
              Json::parse(R"([{"error": "ERROR: Descriptor data ended before offset 9 of the )"
                          R"(descriptor", "offset": 27}])"));
    EXPECT_TRUE(buffer["errors"].empty());
    EXPECT_EQ(buffer["rest"], nullptr);
}

}  // namespace
}  // namespace kavrolen::cli
