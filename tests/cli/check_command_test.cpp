// SPDX-License-Identifier: Apache-2.0
// The check command: raw descriptor files, the demo stack and simulated
// stacks, how it chooses devices, its human and JSON output and its exit
// status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/hex_text.h"
#include "cli/cli_commands.h"
#include "test_support.h"

namespace kavrolen::cli {
namespace {

struct CliRun {
    int code;
    std::string out;
    std::string err;
};

CliRun check(Arguments args, const BackendChoice& choice = {BackendChoice::Kind::Demo, {}},
             const std::string& input = {}) {
    std::istringstream in(input);
    std::ostringstream out;
    std::ostringstream err;
    const int code = runCheck(choice, args, CommandStreams{in, out, err});
    return {code, out.str(), err.str()};
}

std::string writeTemp(const std::string& name, const std::string& content) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kavrolen-check-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

// A full-speed device whose bulk endpoint has the high-speed packet size.
constexpr const char* kHighSpeedBulk =
    "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 00 00 00 01\n"
    "09 02 19 00 01 01 00 80 32  09 04 00 00 01 FF 00 00 00\n"
    "07 05 81 02 00 02 00\n";

// The same with a HID descriptor after the endpoint: a warning only.
constexpr const char* kLateHidDescriptor =
    "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 00 00 00 01\n"
    "09 02 22 00 01 01 00 80 32  09 04 00 00 01 03 00 00 00\n"
    "07 05 81 03 08 00 0A  09 21 11 01 00 01 22 41 00\n";

TEST(CheckCommand, RawBytesWithAFindingPerLineAndExitStatus3) {
    const std::string file = writeTemp("bulk.hex", kHighSpeedBulk);
    const CliRun r = check({"--decode", file, "--speed", "full"});
    EXPECT_EQ(r.code, kExitFindings) << r.err;
    EXPECT_EQ(r.out, file +
                         ": 1 error, 0 warnings, 0 notes\n"
                         "  configuration index 0 (25 bytes at 0x0012):\n"
                         "    0x0024/0x0028 error   endpoint.max-packet-size: wMaxPacketSize "
                         "0x0200 of bulk endpoint 0x81 is not allowed: 8, 16, 32 or 64 at full "
                         "speed [USB 2.0 §5.8.3]\n");
    // At high speed, or with no speed given (bcdUSB 2.00 allows high speed),
    // the same bytes are right.
    EXPECT_EQ(check({"--decode", file, "--speed", "high"}).code, kExitOk);
    const CliRun unknown = check({"--decode", file});
    EXPECT_EQ(unknown.code, kExitOk);
    EXPECT_EQ(unknown.out, file + ": no findings\n");
}

TEST(CheckCommand, WarningsFailOnlyWhenStrict) {
    const std::string file = writeTemp("hid.hex", kLateHidDescriptor);
    const CliRun plain = check({"--decode", file, "--speed", "full"});
    EXPECT_EQ(plain.code, kExitOk) << plain.out;
    EXPECT_NE(plain.out.find("0 errors, 1 warning, 0 notes"), std::string::npos) << plain.out;
    EXPECT_NE(plain.out.find("warning hid.position:"), std::string::npos) << plain.out;
    EXPECT_EQ(check({"--decode", file, "--speed", "full", "--strict"}).code, kExitFindings);
}

TEST(CheckCommand, ReadsStdinAndBinaryAsDecodeDoes) {
    const CliRun r = check({"--decode", "-", "--speed", "full"}, {BackendChoice::Kind::Demo, {}},
                           kHighSpeedBulk);
    EXPECT_EQ(r.code, kExitFindings);
    EXPECT_EQ(r.out.rfind("<stdin>: 1 error", 0), 0u) << r.out;

    std::string binary;
    std::istringstream hex(kHighSpeedBulk);
    for (std::string pair; hex >> pair;) {
        binary.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
    }
    const std::string file = writeTemp("bulk.bin", binary);
    EXPECT_EQ(check({"--decode", file, "--speed", "full"}).code, kExitFindings);
    EXPECT_EQ(check({"--decode", file, "--speed", "high"}).code, kExitOk);
}

// The rules that read the descriptor model judge raw input too: the demo's
// webcam with its processing unit fed by an entity it does not have.
TEST(CheckCommand, RawBytesMeetTheRulesOfTheModel) {
    std::vector<std::uint8_t> bytes;
    ASSERT_FALSE(parseHexText(test::readSourceFile("src/usb/sim/demo/uvc_webcam.hex"), bytes));
    const std::string good = writeTemp("uvc.bin", std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(check({"--decode", good, "--speed", "high"}).out, good + ": no findings\n");
    bytes[18 + 61] = 0x09;  // bSourceID of the processing unit at 57 of the set
    const std::string broken = writeTemp("uvc-broken.bin", std::string(bytes.begin(), bytes.end()));
    const CliRun r = check({"--decode", broken, "--speed", "high"});
    EXPECT_EQ(r.code, kExitFindings);
    EXPECT_NE(r.out.find("    0x004B/0x004F error   entity.source: bSourceID 9 names no entity of "
                         "Video Control interface 0 [UVC 1.5 §3.7.2]\n"),
              std::string::npos)
        << r.out;
}

TEST(CheckCommand, JsonOfRawBytes) {
    const std::string file = writeTemp("bulk.hex", kHighSpeedBulk);
    const CliRun r = check({"--decode", file, "--speed", "full", "--json"});
    EXPECT_EQ(r.code, kExitFindings);
    const auto json = nlohmann::json::parse(r.out);
    EXPECT_EQ(json["input"], file);
    EXPECT_EQ(json["speed"], "full speed");
    EXPECT_EQ(json["errors"], 1);
    EXPECT_EQ(json["warnings"], 0);
    ASSERT_EQ(json["findings"].size(), 1u);
    const auto& f = json["findings"][0];
    EXPECT_EQ(f["severity"], "error");
    EXPECT_EQ(f["rule"], "endpoint.max-packet-size");
    EXPECT_EQ(f["buffer"]["kind"], "configuration");
    EXPECT_EQ(f["buffer"]["index"], 0);
    EXPECT_EQ(f["buffer"]["offset"], 0x12);
    EXPECT_EQ(f["buffer"]["length"], 25);
    EXPECT_EQ(f["descriptorOffset"], 0x24);
    EXPECT_EQ(f["fieldOffset"], 0x28);
    EXPECT_EQ(f["reference"], "USB 2.0 §5.8.3");
}

TEST(CheckCommand, TheDemoStack) {
    const CliRun one = check({"1"});
    EXPECT_EQ(one.code, kExitOk) << one.err;
    EXPECT_EQ(one.out,
              "Device 1: 1-1 Bus 001 Device 002: Demo Keyboard and Mouse (VID=0x4B56 "
              "PID=0x0001): no findings\n");

    const CliRun all = check({"all", "--json"});
    EXPECT_EQ(all.code, kExitFindings) << all.err;
    const auto json = nlohmann::json::parse(all.out);
    ASSERT_EQ(json["devices"].size(), 11u);
    EXPECT_EQ(json["errors"], 2);
    for (const auto& device : json["devices"]) {
        const bool broken = device["label"].get<std::string>().find("Broken") != std::string::npos;
        EXPECT_EQ(device["errors"], broken ? 2 : 0) << device.dump();
    }

    const CliRun human = check({"all"});
    EXPECT_NE(human.out.find("\n11 devices checked: 2 errors, 0 warnings, 1 note\n"),
              std::string::npos)
        << human.out;
}

// A hub with a device on its port 1, and two devices on the root hub's ports
// 2 and 3; the three devices say USB 2.01, so each must have a BOS.
constexpr const char* kBosStack = R"json({
  "hostControllers": [
    {
      "path": "hc",
      "description": "Host Controller",
      "rootHub": {
        "name": "ROOT",
        "ports": [
          {
            "hub": {
              "name": "HUB",
              "connection": { "status": 1, "speed": 1, "address": 2, "configurationValue": 1 },
              "deviceDescriptor": "12 01 10 01 09 00 00 40 56 4B 10 00 00 01 00 00 00 01",
              "configurations": [
                "09 02 19 00 01 01 00 E0 00  09 04 00 00 01 09 00 00 00  07 05 81 03 01 00 FF"
              ],
              "ports": [
                {
                  "device": {
                    "comment": "USB 2.01: its BOS counts two capabilities and holds one.",
                    "connection": { "status": 1, "speed": 1, "address": 3, "configurationValue": 1 },
                    "deviceDescriptor": "12 01 01 02 00 00 00 40 56 4B 01 00 00 01 00 00 00 01",
                    "configurations": [
                      "09 02 19 00 01 01 00 80 32  09 04 00 00 01 FF 00 00 00  07 05 81 02 40 00 00"
                    ],
                    "descriptorAnswers": [
                      { "wValue": "0x0F00", "hex": "05 0F 0C 00 02  07 10 02 02 00 00 00" }
                    ]
                  }
                }
              ]
            }
          },
          {
            "device": {
              "comment": "USB 2.01, but it refuses GET_DESCRIPTOR(BOS).",
              "connection": { "status": 1, "speed": 1, "address": 4, "configurationValue": 1 },
              "deviceDescriptor": "12 01 01 02 00 00 00 40 56 4B 02 00 00 01 00 00 00 01",
              "configurations": [
                "09 02 19 00 01 01 00 80 32  09 04 00 00 01 FF 00 00 00  07 05 81 02 40 00 00"
              ],
              "descriptorAnswers": [ { "wValue": "0x0F00", "error": 31 } ]
            }
          },
          {
            "device": {
              "comment": "USB 2.01 with its BOS: well-formed.",
              "connection": { "status": 1, "speed": 1, "address": 5, "configurationValue": 1 },
              "deviceDescriptor": "12 01 01 02 00 00 00 40 56 4B 03 00 00 01 00 00 00 01",
              "configurations": [
                "09 02 19 00 01 01 00 80 32  09 04 00 00 01 FF 00 00 00  07 05 81 02 40 00 00"
              ],
              "descriptorAnswers": [
                { "wValue": "0x0F00", "hex": "05 0F 0C 00 01  07 10 02 02 00 00 00" }
              ]
            }
          }
        ]
      }
    }
  ]
})json";

BackendChoice simulated(const char* json) {
    return {BackendChoice::Kind::SimulatedFile, writeTemp("stack.json", json)};
}

TEST(CheckCommand, ChoosesAsReportChooses) {
    const BackendChoice stack = simulated(kBosStack);
    struct Case {
        Arguments args;
        int code;
        std::vector<std::string> titles;  // the lines that start with "Device" or "Hub"
        const char* err = "";
    };
    const Case cases[] = {
        {{"1-1"}, kExitOk, {"Hub 1-1 Bus 001 Device 002: USB\\Vendor_4B56_Product_0010"}},
        {{"1-1.1"},
         kExitFindings,
         {"Device 1: 1-1.1 Bus 001 Device 003: USB\\Vendor_4B56_Product_0001"}},
        {{"-d", "4b56:0003"},
         kExitOk,
         {"Device 3: 1-3 Bus 001 Device 005: USB\\Vendor_4B56_Product_0003"}},
        {{"-s", ":4"},
         kExitFindings,
         {"Device 2: 1-2 Bus 001 Device 004: USB\\Vendor_4B56_Product_0002"}},
        {{"2", "-d", "4b56:"},
         kExitFindings,
         {"Device 2: 1-2 Bus 001 Device 004: USB\\Vendor_4B56_Product_0002"}},
        {{"all"},
         kExitFindings,
         {"Device 1: 1-1.1 Bus 001 Device 003: USB\\Vendor_4B56_Product_0001",
          "Device 2: 1-2 Bus 001 Device 004: USB\\Vendor_4B56_Product_0002",
          "Device 3: 1-3 Bus 001 Device 005: USB\\Vendor_4B56_Product_0003"}},
        {{"-d", "4b56:0009"}, kExitFailure, {}, "nothing matches -d 4b56:0009 (3 devices found)"},
        {{"1-9"}, kExitFailure, {}, "nothing matches port path 1-9"},
        {{"4"}, kExitFailure, {}, "there is no device 4 (3 devices found)"},
        {{"usb1"}, kExitFailure, {}, "usb1 is a root hub"},
        {{"1-1", "2"}, kExitUsage, {}, "name one device"},
        {{"-s", "x"}, kExitUsage, {}, "-s"},
        // --hubs adds the hub on a port to 'all', as list --hubs does.
        {{"all", "--hubs"},
         kExitFindings,
         {"Hub 1-1 Bus 001 Device 002: USB\\Vendor_4B56_Product_0010",
          "Device 1: 1-1.1 Bus 001 Device 003: USB\\Vendor_4B56_Product_0001",
          "Device 2: 1-2 Bus 001 Device 004: USB\\Vendor_4B56_Product_0002",
          "Device 3: 1-3 Bus 001 Device 005: USB\\Vendor_4B56_Product_0003"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliRun r = check(c.args, stack);
        EXPECT_EQ(r.code, c.code) << r.out << r.err;
        std::vector<std::string> titles;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Device ", 0) == 0 || line.rfind("Hub ", 0) == 0) {
                titles.push_back(line.substr(0, line.rfind(": ")));
            }
        }
        EXPECT_EQ(titles, c.titles) << r.out;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }

    // JSON names a hub by its port path alone.
    const auto hub = nlohmann::json::parse(check({"1-1", "--json"}, stack).out);
    ASSERT_EQ(hub["devices"].size(), 1u);
    EXPECT_TRUE(hub["devices"][0]["device"].is_null());
    EXPECT_EQ(hub["devices"][0]["portPath"], "1-1");
    const auto device = nlohmann::json::parse(check({"1-2", "--json"}, stack).out);
    EXPECT_EQ(device["devices"][0]["device"], 2);
    EXPECT_EQ(device["devices"][0]["portPath"], "1-2");
}

// The check asks each device for its BOS, as the extended report does.
TEST(CheckCommand, TheBosOfEachDevice) {
    const CliRun r = check({"all", "--json"}, simulated(kBosStack));
    EXPECT_EQ(r.code, kExitFindings) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    ASSERT_EQ(json["devices"].size(), 3u);
    // Device 1: bNumDeviceCaps 2, one capability.
    const auto& counted = json["devices"][0]["findings"];
    ASSERT_EQ(counted.size(), 1u) << counted.dump();
    EXPECT_EQ(counted[0]["rule"], "bos.capability-count");
    EXPECT_EQ(counted[0]["buffer"]["kind"], "bos");
    EXPECT_EQ(counted[0]["descriptorOffset"], 0);
    EXPECT_EQ(counted[0]["fieldOffset"], 4);
    // Device 2 stalls the request.
    const auto& refused = json["devices"][1]["findings"];
    ASSERT_EQ(refused.size(), 1u) << refused.dump();
    EXPECT_EQ(refused[0]["rule"], "bos.missing");
    EXPECT_EQ(refused[0]["buffer"]["kind"], "device");
    EXPECT_EQ(refused[0]["fieldOffset"], 2);
    // Device 3's BOS is right.
    EXPECT_EQ(json["devices"][2]["findings"].size(), 0u) << json["devices"][2].dump();
}

// What a user without access to /dev/bus/usb gets from a high-speed USB 2.01
// device: the kernel's strings (1), but the qualifier, the BOS and the other
// strings (2, 3) refused with error 5. Device 2 is the same device with a
// real fault: a bulk endpoint of 64 bytes at high speed.
constexpr const char* kNoAccessStack = R"json({
  "hostControllers": [
    {
      "path": "hc",
      "description": "Host Controller",
      "rootHub": {
        "name": "ROOT",
        "ports": [
          {
            "device": {
              "connection": { "status": 1, "speed": 2, "address": 2, "configurationValue": 1 },
              "deviceDescriptor": "12 01 01 02 00 00 00 40 56 4B 01 00 00 01 01 02 03 01",
              "configurations": [
                "09 02 19 00 01 01 00 80 32  09 04 00 00 01 FF 00 00 00  07 05 81 02 00 02 00"
              ],
              "strings": [
                { "index": 1, "text": "Maker" },
                { "index": 2, "error": 5 },
                { "index": 3, "error": 5 }
              ],
              "descriptorAnswers": [
                { "wValue": "0x0600", "error": 5 },
                { "wValue": "0x0F00", "error": 5 }
              ]
            }
          },
          {
            "device": {
              "connection": { "status": 1, "speed": 2, "address": 3, "configurationValue": 1 },
              "deviceDescriptor": "12 01 01 02 00 00 00 40 56 4B 02 00 00 01 01 02 03 01",
              "configurations": [
                "09 02 19 00 01 01 00 80 32  09 04 00 00 01 FF 00 00 00  07 05 81 02 40 00 00"
              ],
              "strings": [
                { "index": 1, "text": "Maker" },
                { "index": 2, "error": 5 },
                { "index": 3, "error": 5 }
              ],
              "descriptorAnswers": [
                { "wValue": "0x0600", "error": 5 },
                { "wValue": "0x0F00", "error": 5 }
              ]
            }
          }
        ]
      }
    }
  ]
})json";

TEST(CheckCommand, RequestsRefusedForWantOfAccessAreNotesNotFindings) {
    const BackendChoice stack = simulated(kNoAccessStack);
    const CliRun first = check({"1", "--strict"}, stack);
    EXPECT_EQ(first.code, kExitOk) << first.out << first.err;
    EXPECT_EQ(first.out,
              "Device 1: 1-1 Bus 001 Device 002: USB\\Vendor_4B56_Product_0001: 0 errors, 0 "
              "warnings, 3 notes (3 parts not checked for want of access)\n"
              "  device qualifier:\n"
              "    -             note    check.no-access: not checked: needs access to "
              "/dev/bus/usb/001/002 (the device qualifier and the other speed configurations) [USB "
              "2.0 §9.4.3]\n"
              "  BOS descriptor set:\n"
              "    -             note    check.no-access: not checked: needs access to "
              "/dev/bus/usb/001/002 (the BOS descriptor set) [USB 2.0 §9.4.3]\n"
              "  string descriptors:\n"
              "    -             note    check.no-access: not checked: needs access to "
              "/dev/bus/usb/001/002 (strings 2 and 3) [USB 2.0 §9.4.3]\n");

    // The device's own fault is still an error, and the only one.
    const CliRun all = check({"all", "--json"}, stack);
    EXPECT_EQ(all.code, kExitFindings) << all.err;
    const auto json = nlohmann::json::parse(all.out);
    EXPECT_EQ(json["errors"], 1);
    EXPECT_EQ(json["warnings"], 0);
    EXPECT_EQ(json["notChecked"], 6);
    ASSERT_EQ(json["devices"].size(), 2u);
    EXPECT_EQ(json["devices"][1]["bus"], 1);
    EXPECT_EQ(json["devices"][1]["deviceNumber"], 3);
    for (const auto& f : json["devices"][1]["findings"]) {
        if (f["severity"] == "error") {
            EXPECT_EQ(f["rule"], "endpoint.max-packet-size") << f.dump();
        } else {
            EXPECT_EQ(f["rule"], "check.no-access") << f.dump();
        }
    }
    const CliRun human = check({"all"}, stack);
    EXPECT_NE(human.out.find("\n2 devices checked: 1 error, 0 warnings, 6 notes (6 parts not "
                             "checked for want of access)\n"),
              std::string::npos)
        << human.out;
}

// Two devices whose string answers the string request refuses. The first
// names four strings: 1 is well-formed, 2 answers with one byte, 3 is refused
// for no access (error 5), 4 answers bLength 0. The second's language list is
// one byte long (01 03).
constexpr const char* kShortStringStack = R"json({
  "hostControllers": [
    {
      "path": "hc",
      "description": "Host Controller",
      "rootHub": {
        "name": "ROOT",
        "ports": [
          {
            "device": {
              "connection": { "status": 1, "speed": 1, "address": 2, "configurationValue": 1 },
              "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 01 02 03 01",
              "configurations": [
                "09 02 19 00 01 01 00 80 32  09 04 00 00 01 FF 00 00 04  07 05 81 02 40 00 00"
              ],
              "strings": [
                { "index": 1, "text": "Maker" },
                { "index": 3, "error": 5 }
              ],
              "descriptorAnswers": [
                { "wValue": "0x0302", "wIndex": 1033, "hex": "01" },
                { "wValue": "0x0304", "wIndex": 1033, "hex": "00 03" }
              ]
            }
          },
          {
            "device": {
              "connection": { "status": 1, "speed": 1, "address": 3, "configurationValue": 1 },
              "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 02 00 00 01 00 02 00 01",
              "configurations": [
                "09 02 19 00 01 01 00 80 32  09 04 00 00 01 FF 00 00 00  07 05 81 02 40 00 00"
              ],
              "strings": [ { "index": 2, "text": "Product" } ],
              "descriptorAnswers": [ { "wValue": "0x0300", "hex": "01 03" } ]
            }
          }
        ]
      }
    }
  ]
})json";

// A string the device answers too short for bString is a string.length fault
// with its bLength, not a missing string; a string refused for another reason
// stays a string.index finding.
TEST(CheckCommand, StringAnswersTooShortForAString) {
    const CliRun r = check({"all", "--json"}, simulated(kShortStringStack));
    EXPECT_EQ(r.code, kExitFindings) << r.err;
    const auto json = nlohmann::json::parse(r.out);
    ASSERT_EQ(json["devices"].size(), 2u);
    std::vector<std::string> lines;
    for (const auto& device : json["devices"]) {
        for (const auto& f : device["findings"]) {
            lines.push_back(f["rule"].get<std::string>() + " " + f["buffer"]["kind"].dump() + " " +
                            f["message"].get<std::string>());
        }
        lines.push_back("--");
    }
    const std::vector<std::string> expected = {
        "string.length \"strings\" string 2 (language 0x0409) has bLength 1 (type 0x00): a string "
        "descriptor's bLength is even and at least 2",
        "string.length \"strings\" string 4 (language 0x0409) has bLength 0 (type 0x03): a string "
        "descriptor's bLength is even and at least 2",
        // String 3 was refused for want of access: a note, not a missing string.
        "check.no-access \"strings\" not checked: needs access to /dev/bus/usb/001/002 (string 3)",
        "--",
        "string.length \"strings\" string descriptor 0 (the language list) has bLength 1 (type "
        "0x03): a string descriptor's bLength is even and at least 2",
        "--",
    };
    EXPECT_EQ(lines, expected) << r.out;

    // The report's JSON keeps the refused answers beside the strings.
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(
        runReport(simulated(kShortStringStack), {"1", "--json"}, CommandStreams{in, out, err}),
        kExitOk)
        << err.str();
    const auto report = nlohmann::json::parse(out.str());
    const auto& refused = report["reports"][0]["snapshot"]["refusedStrings"];
    ASSERT_GE(refused.size(), 3u) << refused.dump();
    EXPECT_EQ(refused[0], (nlohmann::json{{"index", 2},
                                          {"languageId", 0x0409},
                                          {"status", 24},
                                          {"bLength", 1},
                                          {"bDescriptorType", 0}}));
    EXPECT_EQ(refused[1]["status"], 5);

    // The human output names the strings buffer and the bLength.
    const CliRun human = check({"1"}, simulated(kShortStringStack));
    EXPECT_NE(human.out.find("error   string.length: string 2 (language 0x0409) has bLength 1"),
              std::string::npos)
        << human.out;
}

TEST(CheckCommand, InputAndUsageErrors) {
    struct Case {
        Arguments args;
        int code;
        const char* err;
    };
    const std::string typo = writeTemp("typo.hex", "12 01 0G\n");
    const Case cases[] = {
        {{}, kExitUsage, "name a device number (from 'list'), 'all', a port path, -s, -d"},
        {{"0"}, kExitUsage, "not '0'"},
        {{"1", "--", "2"}, kExitUsage, "unknown option '--'"},
        {{"12"}, kExitFailure, "there is no device 12 (11 devices found)"},
        {{"--decode"}, kExitUsage, "--decode needs a file"},
        {{"--decode", "/nonexistent/descriptors.hex"}, kExitFailure, "cannot open"},
        {{"--decode", typo}, kExitFailure, "typo.hex:1:"},
        {{"--decode", typo, "--speed", "warp"}, kExitUsage, "unknown speed 'warp'"},
        {{"--decode", typo, "--hex", "--binary"}, kExitUsage, "exclude each other"},
        {{"--decode", typo, "3"}, kExitUsage, "not device 3"},
        {{"1", "--speed", "high"}, kExitUsage, "go with --decode"},
        {{"1", "--frobnicate"}, kExitUsage, "unknown option"},
    };
    for (const Case& c : cases) {
        const CliRun r = check(c.args);
        EXPECT_EQ(r.code, c.code) << testing::PrintToString(c.args) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << testing::PrintToString(c.args) << r.err;
    }
}

}  // namespace
}  // namespace kavrolen::cli
