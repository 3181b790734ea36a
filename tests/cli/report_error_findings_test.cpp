// SPDX-License-Identifier: Apache-2.0
// Every ERROR line of a device's report, default or extended, is a finding of
// check for that device at the same buffer and descriptor offset: over the
// demo stack, the identity fixture and stacks whose faults only the report
// marked before (a hub descriptor one bitmap short, strings that were not
// available).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli_commands.h"
#include "report/report_errors.h"
#include "test_support.h"

namespace kavrolen::cli {
namespace {

std::string run(int (*command)(const BackendChoice&, const Arguments&, CommandStreams),
                const BackendChoice& choice, Arguments args) {
    std::istringstream in;
    std::ostringstream out;
    std::ostringstream err;
    (void)command(choice, args, CommandStreams{in, out, err});
    return out.str();
}

// The ERROR lines of a report's text, as check's JSON quotes them: without
// the line break and the leading blanks.
std::vector<std::string> errorLines(const std::string& report) {
    std::vector<std::string> lines;
    std::istringstream text(report);
    for (std::string line; std::getline(text, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::u16string wide(line.begin(), line.end());
        if (isReportErrorLine(wide)) {
            lines.push_back(line.substr(std::min(line.find_first_not_of(" \t"), line.size())));
        }
    }
    return lines;
}

// Holds the rule for every device and hub of a stack; returns how many ERROR
// lines its reports have.
std::size_t holdReportErrorsAsFindings(const BackendChoice& stack) {
    const auto json = nlohmann::json::parse(run(runCheck, stack, {"all", "--hubs", "--json"}));
    std::size_t lines = 0;
    for (const auto& device : json["devices"]) {
        const std::string path = device["portPath"];
        SCOPED_TRACE(path);
        std::vector<std::string> quoted;
        for (const auto& e : device["reportErrors"]) {
            quoted.push_back(e["line"]);
            if (e["finding"].is_null()) {
                ADD_FAILURE() << "no finding holds " << e.dump();
                continue;
            }
            const auto& f = device["findings"][e["finding"].get<std::size_t>()];
            EXPECT_EQ(f["buffer"]["kind"], e["buffer"]["kind"]) << f.dump();
            EXPECT_EQ(f["buffer"]["index"], e["buffer"]["index"]) << f.dump();
            if (f["rule"] != "check.no-access") {
                EXPECT_EQ(f["severity"], "error") << f.dump();
                EXPECT_EQ(f["descriptorOffset"], e["descriptorOffset"]) << f.dump();
            }
        }
        for (const bool extended : {false, true}) {
            Arguments args = {path};
            if (extended) {
                args.push_back("--extended");
            }
            for (const std::string& line : errorLines(run(runReport, stack, args))) {
                ++lines;
                EXPECT_NE(std::find(quoted.begin(), quoted.end(), line), quoted.end())
                    << (extended ? "extended" : "default") << " report: " << line;
            }
        }
    }
    return lines;
}

std::string writeTemp(const std::string& name, const std::string& content) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("kavrolen-report-errors-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const auto path = dir / name;
    std::ofstream(path, std::ios::binary) << content;
    return path.string();
}

// A USB 2.0 hub with 8 ports whose hub descriptor holds 10 bytes, one short
// of its PortPwrCtrlMask (as QEMU's hub sends it): its extended report marks
// it ERROR. On its port 1 a device whose string 2 could not be read (the
// request stalled).
constexpr const char* kShortHubStack = R"json({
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
              "deviceDescriptor": "12 01 00 02 09 00 00 40 56 4B 10 00 00 01 00 00 00 01",
              "configurations": [
                "09 02 19 00 01 01 00 E0 00  09 04 00 00 01 09 00 00 00  07 05 81 03 01 00 FF"
              ],
              "hubDescriptor": "0A 29 08 09 00 32 64 00 00 FF",
              "numberOfPorts": 8,
              "ports": [
                {
                  "device": {
                    "connection": { "status": 1, "speed": 1, "address": 3, "configurationValue": 1 },
                    "deviceDescriptor": "12 01 00 02 00 00 00 40 56 4B 01 00 00 01 01 02 00 01",
                    "configurations": [
                      "09 02 19 00 01 01 00 80 32  09 04 00 00 01 FF 00 00 00  07 05 81 02 40 00 00"
                    ],
                    "strings": [
                      { "index": 1, "text": "Maker" },
                      { "index": 2, "error": 31 }
                    ]
                  }
                }
              ]
            }
          }
        ]
      }
    }
  ]
})json";

TEST(ReportErrorFindings, EveryErrorLineOfTheReportsIsAFinding) {
    EXPECT_GT(holdReportErrorsAsFindings({BackendChoice::Kind::Demo, {}}), 0u);
    holdReportErrorsAsFindings(
        {BackendChoice::Kind::SimulatedFile,
         writeTemp("identity.json",
                   test::readSourceFile("tests/fixtures/stacks/identity_stack.json"))});
    const BackendChoice hub{BackendChoice::Kind::SimulatedFile,
                            writeTemp("short-hub.json", kShortHubStack)};
    EXPECT_EQ(holdReportErrorsAsFindings(hub), 1u);

    // The hub's check finds its short descriptor where it passed before.
    const auto json = nlohmann::json::parse(run(runCheck, hub, {"1-1", "--json"}));
    ASSERT_EQ(json["devices"][0]["findings"].size(), 1u) << json.dump(2);
    const auto& f = json["devices"][0]["findings"][0];
    EXPECT_EQ(f["rule"], "report.error");
    EXPECT_EQ(f["buffer"]["kind"], "hub");
    EXPECT_EQ(f["descriptorOffset"], 0);
    EXPECT_EQ(f["message"],
              "the report says \"ERROR: Descriptor too short for its counts (0x0A bytes, at least "
              "11 needed)\"");
}

}  // namespace
}  // namespace kavrolen::cli
