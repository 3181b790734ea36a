// SPDX-License-Identifier: Apache-2.0
// The check command: raw descriptor files and the demo stack, its human and
// JSON output and its exit status.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli_commands.h"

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
    EXPECT_EQ(one.out, "Device 1: Demo Keyboard and Mouse (VID=0x4B56 PID=0x0001): no findings\n");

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

TEST(CheckCommand, InputAndUsageErrors) {
    struct Case {
        Arguments args;
        int code;
        const char* err;
    };
    const std::string typo = writeTemp("typo.hex", "12 01 0G\n");
    const Case cases[] = {
        {{}, kExitUsage, "name a device number"},
        {{"0"}, kExitUsage, "name a device number"},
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
