// SPDX-License-Identifier: Apache-2.0
// Pointing at devices on the command line: list and tree over a stack with
// hubs three deep, two devices that look alike and an empty port; every
// selector form; hubs' reports; line ends; usage errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "cli/cli_commands.h"
#include "cli_run.h"
#include "test_support.h"

namespace kavrolen::cli {
namespace {

using in_process::CliRun;
using in_process::Command;
using in_process::run;

BackendChoice identityStack() {
    return {BackendChoice::Kind::SimulatedFile,
            std::string(KAVROLEN_SOURCE_DIR) + "/tests/fixtures/stacks/identity_stack.json"};
}

// The port paths of a list's lines (their second field).
std::vector<std::string> pathsOf(const std::string& list) {
    std::vector<std::string> paths;
    std::istringstream lines(list);
    std::string number, path, rest;
    while (lines >> number >> path && std::getline(lines, rest)) {
        paths.push_back(number + path);
    }
    return paths;
}

TEST(ListCommand, OneLinePerDeviceWithItsPathNumbersIdsAndSpeed) {
    const CliRun r = run(runList, identityStack(), {});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.out,
              "1: 1-1.1.1.1 Bus 001 Device 005: ID 5a17:0002 1.5M Deep Sensor (VID=0x5A17 "
              "PID=0x0002)\n"
              "2: 1-1.1.2 Bus 001 Device 006: ID 5a17:0001 12M Twin Board (VID=0x5A17 PID=0x0001)\n"
              "3: 1-2 Bus 001 Device 007: ID 5a17:0001 12M Twin Board (VID=0x5A17 PID=0x0001)\n"
              "4: 1-4 Bus 001 Device 008: ID 5a17:00ff 12M USB\\Vendor_5A17_Product_00FF\n"
              "5: 3-1 Bus 003 Device 009: ID 6c02:0001 10000M Fast Logger (VID=0x6C02 "
              "PID=0x0001)\n");
}

TEST(ListCommand, HubsAndRootHubsInTreeOrder) {
    const CliRun r = run(runList, identityStack(), {"--hubs"});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(pathsOf(r.out),
              (std::vector<std::string>{"-:usb1", "-:1-1", "-:1-1.1", "-:1-1.1.1", "1:1-1.1.1.1",
                                        "2:1-1.1.2", "3:1-2", "4:1-4", "-:usb3", "5:3-1"}));
    EXPECT_NE(r.out.find("-: 1-1.1 Bus 001 Device 003: ID 5a17:0101 12M Fixture Hub B "
                         "(VID=0x5A17 PID=0x0101)\n"),
              std::string::npos)
        << r.out;
    // A root hub is on no port: it has no IDs or speed of its own here.
    EXPECT_NE(r.out.find("-: usb3 Bus 003 Device 001: ID ----:---- - RootHub\n"),
              std::string::npos);
}

TEST(Selectors, EveryFormOnListAndItsNoMatchMessage) {
    struct Case {
        Arguments args;
        std::vector<std::string> paths;  // empty: nothing matches, exit 1
        const char* error = "";
    };
    const Case cases[] = {
        {{"3"}, {"3:1-2"}},
        {{"all"}, {"1:1-1.1.1.1", "2:1-1.1.2", "3:1-2", "4:1-4", "5:3-1"}},
        {{"1-1.1.2"}, {"2:1-1.1.2"}},
        {{"1-1.1", "--hubs"}, {"-:1-1.1"}},
        {{"1-1.1"}, {"-:1-1.1"}},  // a path names its node, a hub too
        {{"-s", "3:"}, {"5:3-1"}},
        {{"-s", "1:7"}, {"3:1-2"}},
        {{"-s", ":9"}, {"5:3-1"}},
        {{"-s", "6"}, {"2:1-1.1.2"}},
        {{"-s1:"}, {"1:1-1.1.1.1", "2:1-1.1.2", "3:1-2", "4:1-4"}},
        {{"-d", ":0001"}, {"2:1-1.1.2", "3:1-2", "5:3-1"}},
        {{"-d", "5A17:"}, {"1:1-1.1.1.1", "2:1-1.1.2", "3:1-2", "4:1-4"}},
        {{"-d", "5a17:0001", "-s", "1:7"}, {"3:1-2"}},
        {{"--hubs", "-d", "5a17:0101"}, {"-:1-1.1"}},
        {{"--hubs", "-s", "3:1"}, {"-:usb3"}},
        {{"-d", "5a17:0001", "-s", "3:"}, {}, "nothing matches -s 3: and -d 5a17:0001"},
        {{"9-9"}, {}, "nothing matches port path 9-9 (5 devices found)"},
        {{"6"}, {}, "there is no device 6 (5 devices found)"},
        {{"-d", "ffff:"}, {}, "nothing matches -d ffff:"},
    };
    for (const Case& c : cases) {
        const CliRun r = run(runList, identityStack(), c.args);
        std::string args;
        for (const auto& a : c.args) {
            args += a + " ";
        }
        if (c.paths.empty()) {
            EXPECT_EQ(r.code, kExitFailure) << args;
            EXPECT_EQ(r.err, std::string("kavrolen-cli: list: ") + c.error +
                                 (std::string(c.error).find("found)") == std::string::npos
                                      ? " (5 devices found)"
                                      : "") +
                                 "\n")
                << args;
            EXPECT_TRUE(r.out.empty()) << args;
        } else {
            EXPECT_EQ(r.code, kExitOk) << args << r.err;
            EXPECT_EQ(pathsOf(r.out), c.paths) << args;
        }
    }
}

TEST(Selectors, BadFormsAreUsageErrors) {
    struct Case {
        Command command;
        Arguments args;
        const char* message;
    };
    const Case cases[] = {
        {runList, {"-s", "1:x"}, "-s takes [[bus]:][devnum] in decimal, not '1:x'"},
        {runList, {"-d", "12345:"}, "-d takes [vendor]:[product] in hex, not '12345:'"},
        {runList, {"-d", "4b56"}, "-d takes [vendor]:[product] in hex, not '4b56'"},
        {runList, {"-s"}, "-s needs a value"},
        {runList, {"-s", "1:", "-s", "2:"}, "-s is given twice"},
        {runList, {"1-0"}, "name a device number (from 'list'), 'all' or a port path"},
        {runList, {"1-1..2"}, "not '1-1..2'"},
        {runList, {"1", "2"}, "unexpected argument '2'"},
        {runList, {"--extended"}, "unknown option '--extended'"},
        {runList, {"--serial"}, "--serial needs a value"},
        {runList, {"--name="}, "--name needs a value"},
        {runList, {"--name", "a", "--name", "b"}, "--name is given twice"},
        {runList, {"--class", "0x100"}, "--class takes a class code in hex (such as 03 or 0x03)"},
        {runList, {"--class", "keyboard"}, "or one of audio, cdc, hid,"},
        {runTree, {"--class=hub", "--class=hid"}, "--class is given twice"},
        {runTree, {"--hubs"}, "unknown option '--hubs'"},
        {runReport, {"1", "--lf", "-o", "x.txt"}, "--lf and --crlf are for stdout"},
        {runReport, {"1", "--crlf", "-o", "x.txt"}, "--lf and --crlf are for stdout"},
        {runReport, {"1", "-o", "-"}, "-o needs a file name; without -o the report goes"},
        {runReport, {"1", "--lf", "--crlf"}, "--lf and --crlf exclude each other"},
        {runReport, {"1", "--json", "--lf"}, "--json writes JSON (UTF-8, LF) to stdout alone"},
        {runReport, {"1", "--json", "-o", "x.json"}, "--json writes JSON"},
        {runReport,
         {"--lf"},
         "name a device number (from 'list'), 'all', a port path, -s, -d, --serial, --name or "
         "--class"},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.command, identityStack(), c.args);
        EXPECT_EQ(r.code, kExitUsage) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("\nUsage: kavrolen-cli "), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << c.message;
    }
}

TEST(TreeCommand, ControllersHubsAndDevicesWithDrivers) {
    const CliRun r = run(runTree, identityStack(), {});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.out,
              "usbhc1: Fixture EHCI Controller\n"
              "  usb1: Bus 001 Device ---: RootHub, 4 ports\n"
              "    Port 1: 1-1 Bus 001 Device 002: ID 5a17:0100 12M Fixture Hub A (VID=0x5A17 "
              "PID=0x0100) (hub, 1 port) Driver=hub\n"
              "      Port 1: 1-1.1 Bus 001 Device 003: ID 5a17:0101 12M Fixture Hub B "
              "(VID=0x5A17 PID=0x0101) (hub, 2 ports)\n"
              "        Port 1: 1-1.1.1 Bus 001 Device 004: ID 5a17:0102 12M "
              "USB\\Vendor_5A17_Product_0102 (hub, 2 ports)\n"
              "          Port 1: 1-1.1.1.1 Bus 001 Device 005: ID 5a17:0002 1.5M Deep Sensor "
              "(VID=0x5A17 PID=0x0002) Driver=usbhid\n"
              "        Port 2: 1-1.1.2 Bus 001 Device 006: ID 5a17:0001 12M Twin Board "
              "(VID=0x5A17 PID=0x0001)\n"
              "    Port 2: 1-2 Bus 001 Device 007: ID 5a17:0001 12M Twin Board (VID=0x5A17 "
              "PID=0x0001)\n"
              "    Port 4: 1-4 Bus 001 Device 008: ID 5a17:00ff 12M USB\\Vendor_5A17_Product_00FF\n"
              "usbhc3: Fixture xHCI Controller [0000:00:14.0, Driver=xhci_hcd]\n"
              "  usb3: Bus 003 Device 001: RootHub, 1 port Driver=hub\n"
              "    Port 1: 3-1 Bus 003 Device 009: ID 6c02:0001 10000M Fast Logger (VID=0x6C02 "
              "PID=0x0001) Driver=usbtest\n");
}

TEST(TreeCommand, VerboseShowsInterfacesAndEmptyPortsAndSelectorsNarrowIt) {
    const CliRun verbose = run(runTree, identityStack(), {"-v", "1-1.1.1"});
    ASSERT_EQ(verbose.code, kExitOk) << verbose.err;
    EXPECT_EQ(verbose.out,
              "Port 1: 1-1.1.1 Bus 001 Device 004: ID 5a17:0102 12M "
              "USB\\Vendor_5A17_Product_0102 (hub, 2 ports)\n"
              "    If 0: Class 09 Subclass 00 Protocol 00\n"
              "  Port 1: 1-1.1.1.1 Bus 001 Device 005: ID 5a17:0002 1.5M Deep Sensor (VID=0x5A17 "
              "PID=0x0002)\n"
              "      If 0: Class 03 Subclass 00 Protocol 00, Driver=usbhid\n"
              "  Port 2: empty\n");

    const CliRun filtered = run(runTree, identityStack(), {"-d", ":0001", "-s", "3:"});
    ASSERT_EQ(filtered.code, kExitOk) << filtered.err;
    EXPECT_EQ(filtered.out.rfind("usbhc3: ", 0), 0u) << filtered.out;
    EXPECT_NE(filtered.out.find("Fast Logger (VID=0x6C02 PID=0x0001) Driver=usbtest  <=\n"),
              std::string::npos)
        << filtered.out;

    const CliRun none = run(runTree, identityStack(), {"-s", "2:"});
    EXPECT_EQ(none.code, kExitFailure);
    EXPECT_EQ(none.err, "kavrolen-cli: tree: nothing matches -s 2: (5 devices found)\n");
}

TEST(ReportCommand, APortPathOfAHubOrADeviceAndTheFilters) {
    // A device by its path is the report of its list number.
    const CliRun byNumber = run(runReport, identityStack(), {"3"});
    const CliRun byPath = run(runReport, identityStack(), {"1-2"});
    ASSERT_EQ(byPath.code, kExitOk) << byPath.err;
    EXPECT_EQ(byPath.out, byNumber.out);

    // A hub behind a hub: its own connection, and the path through its hub.
    const CliRun hub = run(runReport, identityStack(), {"1-1.1", "--lf"});
    ASSERT_EQ(hub.code, kExitOk) << hub.err;
    EXPECT_EQ(hub.out.rfind("Information for device Fixture Hub B (VID=0x5A17 PID=0x0101): \n", 0),
              0u)
        << hub.out;
    EXPECT_NE(hub.out.find("Device is hub: Yes\nDevice adress: 0x0003\n"), std::string::npos);
    EXPECT_TRUE(
        hub.out.ends_with("\nFixture EHCI Controller\nRootHub\nGeneric Hub A\n"
                          "Fixture Hub B (VID=0x5A17 PID=0x0101)\n"))
        << hub.out;

    // -d chooses both twins, in list order, as 'report 2' and 'report 3' do.
    const CliRun twins = run(runReport, identityStack(), {"-d", "5a17:0001"});
    ASSERT_EQ(twins.code, kExitOk) << twins.err;
    const CliRun second = run(runReport, identityStack(), {"2"});
    EXPECT_EQ(twins.out, second.out.substr(0, second.out.size() - 1) + "\n\n" + byNumber.out);

    const CliRun root = run(runReport, identityStack(), {"usb1"});
    EXPECT_EQ(root.code, kExitFailure);
    EXPECT_EQ(root.err,
              "kavrolen-cli: report: usb1 is a root hub; only devices and hubs on a port have a "
              "report\n");
    const CliRun none = run(runReport, identityStack(), {"-d", ":0001", "-s", ":5"});
    EXPECT_EQ(none.code, kExitFailure);
    EXPECT_EQ(none.err,
              "kavrolen-cli: report: nothing matches -s :5 and -d :0001 (5 devices found)\n");
}

// The extended report starts with where the device is and when the report
// was taken (the tests fix the time with SOURCE_DATE_EPOCH); the default
// report says neither.
TEST(ReportCommand, TheExtendedReportStartsWithTheLocation) {
    ASSERT_STREQ(std::getenv("SOURCE_DATE_EPOCH"), "1800000000");
    const std::string header = "Information for device Fast Logger (VID=0x6C02 PID=0x0001): \r\n";
    const std::string location =
        "Location:\r\n"
        "Port path: 3-1\r\n"
        "Bus 003 Device 009\r\n"
        "Kernel name: 3-1\r\n"
        "Speed: 10000M\r\n"
        "Drivers: usbtest\r\n"
        "Report taken: 2027-01-15 08:00:00 UTC\r\n"
        "\r\n"
        "Connection Information:\r\n";
    const CliRun extended = run(runReport, identityStack(), {"3-1", "--extended", "--crlf"});
    ASSERT_EQ(extended.code, kExitOk) << extended.err;
    EXPECT_EQ(extended.out.rfind(header, 0), 0u) << extended.out;
    // After the header's version line and its empty line.
    const std::size_t at = extended.out.find("\r\n\r\n") + 4;
    EXPECT_EQ(extended.out.substr(at, location.size()), location);

    // A hub that the platform names only by its path.
    const CliRun hub = run(runReport, identityStack(), {"1-1", "--extended", "--crlf"});
    EXPECT_NE(hub.out.find("Location:\r\nPort path: 1-1\r\nBus 001 Device 002\r\nKernel name: "
                           "-\r\nSpeed: 12M\r\nDrivers: hub\r\n"),
              std::string::npos)
        << hub.out;

    const CliRun plain = run(runReport, identityStack(), {"3-1", "--crlf"});
    EXPECT_EQ(plain.out.find("Location:"), std::string::npos);
    EXPECT_EQ(plain.out.find("Report taken"), std::string::npos);
}

TEST(ReportCommand, LineEndsOnStdout) {
    // LF by default, as --lf asks; --crlf keeps the report's own CR LF.
    const CliRun standard = run(runReport, identityStack(), {"all"});
    const CliRun crlf = run(runReport, identityStack(), {"all", "--crlf"});
    const CliRun lf = run(runReport, identityStack(), {"all", "--lf"});
    ASSERT_EQ(standard.code, kExitOk) << standard.err;
    EXPECT_EQ(lf.out, standard.out);
    EXPECT_EQ(standard.out.find('\r'), std::string::npos);
    EXPECT_NE(crlf.out.find("\r\n"), std::string::npos);
    std::string stripped = crlf.out;
    std::erase(stripped, '\r');
    EXPECT_EQ(standard.out, stripped);
    EXPECT_EQ(run(runReport, identityStack(), {"all", "--lf", "--crlf"}).code, kExitUsage);
}

TEST(CaptureCommand, AChosenDeviceAndTheTreeOfTheCapture) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("kavrolen-identity-capture-" + std::to_string(::getpid()) + ".json");
    const CliRun captured = run(runCapture, identityStack(), {path.string()});
    ASSERT_EQ(captured.code, kExitOk) << captured.err;
    const BackendChoice replay{BackendChoice::Kind::SimulatedFile, path.string()};
    // What list, tree and the hubs' reports show comes back from the capture.
    for (const Arguments& args : {Arguments{"--hubs"}, Arguments{"--json", "--hubs"}}) {
        EXPECT_EQ(run(runList, replay, args).out, run(runList, identityStack(), args).out);
    }
    for (const Arguments& args : {Arguments{}, Arguments{"-v"}, Arguments{"--json", "-v"}}) {
        EXPECT_EQ(run(runTree, replay, args).out, run(runTree, identityStack(), args).out);
    }
    EXPECT_EQ(run(runReport, replay, {"1-1.1.1"}).out,
              run(runReport, identityStack(), {"1-1.1.1"}).out);

    const CliRun one = run(runCapture, identityStack(), {path.string(), "1-2"});
    ASSERT_EQ(one.code, kExitOk) << one.err;
    EXPECT_EQ(one.out, "Captured 1 USB device in '" + path.string() + "'\n");
    EXPECT_EQ(run(runReport, replay, {"1-2"}).out, run(runReport, identityStack(), {"1-2"}).out);
    const CliRun none = run(runCapture, identityStack(), {path.string(), "-d", "ffff:"});
    EXPECT_EQ(none.code, kExitFailure);
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace kavrolen::cli

#include <nlohmann/json.hpp>

#include "cli/json_document.h"
#include "usb/choice/usb_stack_choice.h"
#include "usb/seam/platform_backend.h"

namespace kavrolen::cli {
namespace {

using Json = nlohmann::json;

BackendChoice demoStack() {
    return {BackendChoice::Kind::Demo, {}};
}

// The field of that name of a JSON descriptor, or null.
Json fieldOf(const Json& descriptor, const std::string& name) {
    for (const Json& f : descriptor["fields"]) {
        if (f["name"] == name) {
            return f;
        }
    }
    return nullptr;
}

// What the schema cannot say: the values are those of the report's snapshot.
TEST(JsonOutput, AReportHoldsItsTextAndWhatItWasMadeFrom) {
    const CliRun text = run(runReport, demoStack(), {"1", "--crlf"});
    const CliRun json = run(runReport, demoStack(), {"1", "--json"});
    ASSERT_EQ(json.code, kExitOk) << json.err;
    EXPECT_EQ(json.out.find('\r'), std::string::npos);
    const Json report = Json::parse(json.out)["reports"][0];
    // The report text itself, CR LF inside the string, without the line
    // break the command adds on stdout (with --crlf, its own bytes).
    EXPECT_EQ(report["text"].get<std::string>() + "\r\n", text.out);
    EXPECT_EQ(report["node"]["portPath"], "1-1");
    EXPECT_EQ(report["node"]["number"], 1);

    const Json& snapshot = report["snapshot"];
    const Json& device = snapshot["deviceDescriptor"]["descriptors"][0];
    EXPECT_EQ(device["name"], "Device Descriptor");
    EXPECT_EQ(fieldOf(device, "idVendor"), Json({{"name", "idVendor"},
                                                 {"offset", 8},
                                                 {"length", 2},
                                                 {"value", 0x4B56},
                                                 {"text", nullptr}}));
    EXPECT_EQ(fieldOf(device, "bcdUSB")["value"], 0x0200);
    EXPECT_EQ(fieldOf(device, "bMaxPacketSize0")["text"], "8 Bytes");
    // Strings in every language fetched; string 0 names the languages.
    EXPECT_EQ(snapshot["strings"][0]["languageIds"], Json::array({0x0409, 0x0407}));
    bool german = false;
    for (const Json& s : snapshot["strings"]) {
        german = german || (s["index"] == 2 && s["languageId"] == 0x0407 &&
                            s["text"] == "Demo-Tastatur und -Maus");
    }
    EXPECT_TRUE(german) << snapshot["strings"].dump();
    // Standard and class-specific descriptors alike by field, each at its
    // offset in the buffer.
    const Json& descriptors = snapshot["configurations"][0]["buffer"]["descriptors"];
    EXPECT_EQ(fieldOf(descriptors[0], "bConfigurationValue")["value"], 1);
    EXPECT_EQ(descriptors[2]["name"], "HID Descriptor");
    EXPECT_EQ(descriptors[2]["offset"], 18);
    EXPECT_EQ(descriptors[2]["type"], 0x21);
    EXPECT_EQ(descriptors[2]["hex"].get<std::string>().rfind("09 21 ", 0), 0u);
    // Its third byte starts bcdHID, which no subtype is (HID 1.11 §6.2.1).
    EXPECT_EQ(fieldOf(descriptors[2], "bcdHID")["offset"], 20);
    EXPECT_EQ(fieldOf(descriptors[2], "bcdHID")["length"], 2);
    EXPECT_EQ(fieldOf(descriptors[3], "bEndpointAddress")["value"], 0x81);
    EXPECT_EQ(fieldOf(descriptors[3], "bRefresh"), nullptr);  // a 7-byte endpoint

    // The walk's bounds: the broken device's endpoint runs past the set.
    const Json broken = Json::parse(run(runReport, demoStack(), {"8", "--json"}).out);
    const Json& rest = broken["reports"][0]["snapshot"]["configurations"][0]["buffer"]["rest"];
    EXPECT_EQ(rest["reason"], "length beyond the end");
    EXPECT_EQ(rest["hex"], "0B 05 81 03 08 00 0A");

    // The HID report descriptors, which the JSON's extended text shows.
    const Json& reports = snapshot["hidReportDescriptors"];
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1]["interfaceNumber"], 1);
    EXPECT_EQ(reports[1]["status"], 0);
    EXPECT_EQ(reports[1]["hex"].get<std::string>().rfind("05 01 09 02 A1 01 ", 0), 0u);
    // Decoded item by item in a buffer of their own: Usage Page (Generic
    // Desktop) and the items inside the Application collection one deeper.
    const Json& items = reports[1]["buffer"];
    ASSERT_TRUE(items.is_object()) << reports[1].dump();
    EXPECT_EQ(items["kind"], "hid-report");
    EXPECT_EQ(items["hex"], reports[1]["hex"]);
    ASSERT_EQ(items["descriptors"].size(), 1u);
    const Json& mouse = items["descriptors"][0];
    EXPECT_EQ(mouse["name"], "HID Report Descriptor");
    EXPECT_EQ(mouse["type"], 0x22);
    const Json page = fieldOf(mouse, "Usage Page");
    ASSERT_TRUE(page.is_object()) << mouse.dump();
    EXPECT_EQ(page["offset"], 1);
    EXPECT_EQ(page["length"], 1);
    EXPECT_EQ(page["value"], 1);
    EXPECT_FALSE(page.contains("depth"));
    EXPECT_FALSE(page.contains("derived"));
    // The length row counts the bytes rather than reading them.
    const Json length = fieldOf(mouse, "wDescriptorLength");
    ASSERT_TRUE(length.is_object()) << mouse.dump();
    EXPECT_EQ(length["offset"], 0);
    EXPECT_EQ(length["length"], mouse["length"]);
    EXPECT_EQ(length["derived"], true);
    bool nested = false;
    for (const Json& f : mouse["fields"]) {
        nested = nested || (f.contains("depth") && f["depth"] >= 1);
    }
    EXPECT_TRUE(nested) << mouse.dump();
}

// A hub's report holds the hub's own descriptor, the bytes its extended text
// decodes; a device's report has none.
TEST(JsonOutput, AHubReportHoldsTheHubDescriptor) {
    const CliRun json = run(runReport, demoStack(), {"1-2", "--json"});
    ASSERT_EQ(json.code, kExitOk) << json.err;
    const Json report = Json::parse(json.out)["reports"][0];
    const Json& hub = report["snapshot"]["hubDescriptor"];
    ASSERT_TRUE(hub.is_string()) << report["snapshot"].dump();
    // bLength, bDescriptorType 0x29, bNbrPorts as the extended text shows it.
    const std::string hex = hub.get<std::string>();
    ASSERT_GE(hex.size(), 8u);
    EXPECT_EQ(hex.substr(3, 2), "29");
    const std::string ports = "0x" + hex.substr(6, 2) + "\tbNbrPorts\r\n";
    EXPECT_NE(report["extendedText"].get<std::string>().find(ports), std::string::npos) << ports;
    // The same bytes as a buffer, decoded as that text decodes them.
    const Json& buffer = report["snapshot"]["hubDescriptorBuffer"];
    ASSERT_TRUE(buffer.is_object()) << report["snapshot"].dump();
    EXPECT_EQ(buffer["kind"], "hub");
    EXPECT_EQ(buffer["hex"], hub);
    ASSERT_EQ(buffer["descriptors"].size(), 1u);
    EXPECT_EQ(buffer["descriptors"][0]["type"], 0x29);
    const Json nbrPorts = fieldOf(buffer["descriptors"][0], "bNbrPorts");
    ASSERT_TRUE(nbrPorts.is_object()) << buffer.dump();
    EXPECT_EQ(nbrPorts["offset"], 2);
    EXPECT_EQ(nbrPorts["value"], std::stoi(hex.substr(6, 2), nullptr, 16));

    const Json device = Json::parse(run(runReport, demoStack(), {"1", "--json"}).out);
    EXPECT_FALSE(device["reports"][0]["snapshot"].contains("hubDescriptor"));
}

// Both texts of every report: `text` is byte for byte the report without
// --extended, `extendedText` the one with it, whichever flag the JSON run had.
TEST(JsonOutput, EveryReportHoldsTheDefaultAndTheExtendedText) {
    const Json plain = Json::parse(run(runReport, demoStack(), {"all", "--json"}).out);
    const Json flagged =
        Json::parse(run(runReport, demoStack(), {"all", "--json", "--extended"}).out);
    EXPECT_EQ(plain, flagged);
    const Json& reports = plain["reports"];
    ASSERT_FALSE(reports.empty());
    std::size_t differing = 0;
    for (const Json& report : reports) {
        const std::string number = std::to_string(report["node"]["number"].get<int>());
        const CliRun standard = run(runReport, demoStack(), {number, "--crlf"});
        const CliRun extended = run(runReport, demoStack(), {number, "--extended", "--crlf"});
        ASSERT_EQ(standard.code, kExitOk) << standard.err;
        EXPECT_EQ(report["text"].get<std::string>() + "\r\n", standard.out) << "device " << number;
        EXPECT_EQ(report["extendedText"].get<std::string>() + "\r\n", extended.out)
            << "device " << number;
        differing += standard.out != extended.out;
    }
    // The demo stack has devices that the extended report tells more of.
    EXPECT_GT(differing, 0u);
    // A hub's report too.
    const Json hub = Json::parse(run(runReport, identityStack(), {"1-1.1", "--json"}).out);
    EXPECT_EQ(hub["reports"][0]["text"].get<std::string>() + "\r\n",
              run(runReport, identityStack(), {"1-1.1", "--crlf"}).out);
    EXPECT_EQ(hub["reports"][0]["extendedText"].get<std::string>() + "\r\n",
              run(runReport, identityStack(), {"1-1.1", "--extended", "--crlf"}).out);
}

// The BOS set of a snapshot, as its request left it: walked like a
// configuration within the bytes held, null when it failed or was not asked.
TEST(JsonOutput, TheBosSetIsABufferWithinTheBytesHeld) {
    const std::shared_ptr<PlatformBackend> scope = chooseUsbStack(UsbStackKind::Demo).backend;
    UsbTopology topology{scope};
    topology.enumerate();
    const SelectedNode node{{NodeKind::Device, 0, 2, 1}, 1};
    const auto bosOf = [&](std::optional<ConfigurationEntry> bos) {
        JsonReport report{node, u"text", u"extended", {}, {}};
        report.snapshot.bos = std::move(bos);
        return Json::parse(reportJson(topology, {report}))["reports"][0]["snapshot"]["bos"];
    };
    // BOS header and a USB 2.0 Extension (USB 3.2 §9.6.2, §9.6.2.1).
    const std::vector<std::uint8_t> set = {0x05, 0x0F, 0x0C, 0x00, 0x01, 0x07,
                                           0x10, 0x02, 0x02, 0x00, 0x00, 0x00};
    const Json whole = bosOf(ConfigurationEntry{0, set, 12});
    EXPECT_EQ(whole["status"], 0);
    EXPECT_EQ(whole["wTotalLength"], 12);
    EXPECT_EQ(whole["buffer"]["length"], 12);
    ASSERT_EQ(whole["buffer"]["descriptors"].size(), 2u);
    EXPECT_EQ(whole["buffer"]["descriptors"][1]["hex"], "07 10 02 02 00 00 00");
    EXPECT_EQ(whole["buffer"]["rest"], nullptr);

    // A length beyond the bytes held: only the bytes held are walked.
    const Json cut =
        bosOf(ConfigurationEntry{0, std::vector<std::uint8_t>(set.begin(), set.begin() + 8), 12});
    EXPECT_EQ(cut["wTotalLength"], 12);
    EXPECT_EQ(cut["buffer"]["length"], 8);
    EXPECT_EQ(cut["buffer"]["rest"]["reason"], "length beyond the end");
    EXPECT_EQ(cut["buffer"]["rest"]["hex"], "07 10 02");

    const Json failed = bosOf(ConfigurationEntry{0x1F, std::nullopt, 0});
    EXPECT_EQ(failed["status"], 0x1F);
    EXPECT_EQ(failed["wTotalLength"], nullptr);
    EXPECT_EQ(failed["buffer"], nullptr);
    EXPECT_EQ(bosOf(std::nullopt), nullptr);
}

TEST(JsonOutput, TheTreeNestsHubsAndTheListNamesEveryNode) {
    const Json tree = Json::parse(run(runTree, identityStack(), {"--json"}).out);
    const Json& deep =
        tree["nodes"][0]["rootHubs"][0]["children"][0]["children"][0]["children"][0]["children"][0];
    EXPECT_EQ(deep["portPath"], "1-1.1.1.1");
    EXPECT_EQ(deep["kind"], "device");
    EXPECT_EQ(deep["description"], "Deep Sensor Device");
    EXPECT_EQ(deep["interfaceDrivers"][0]["driver"], "usbhid");
    EXPECT_EQ(deep["speed"], "1.5M");

    const Json list = Json::parse(run(runList, identityStack(), {"--json", "-d", ":0001"}).out);
    ASSERT_EQ(list["nodes"].size(), 3u);
    const Json& logger = list["nodes"][2];
    EXPECT_EQ(logger["bus"], 3);
    EXPECT_EQ(logger["deviceNumber"], 9);
    EXPECT_EQ(logger["idVendor"], 0x6C02);
    EXPECT_EQ(logger["connection"]["Speed"], 3);
    EXPECT_EQ(logger["speed"], "10000M");
    EXPECT_EQ(list["nodes"][0]["label"], list["nodes"][1]["label"]);
    EXPECT_NE(list["nodes"][0]["portPath"], list["nodes"][1]["portPath"]);
}

}  // namespace
}  // namespace kavrolen::cli

// ---- Serial numbers ---------------------------------------------------------

namespace kavrolen::cli {
namespace {

// Two identical boards with serial numbers (one in English and German), a
// hub with one, a device whose serial number string fails, one without.
BackendChoice serialStack() {
    return {BackendChoice::Kind::SimulatedFile,
            std::string(KAVROLEN_SOURCE_DIR) + "/tests/fixtures/stacks/serial_numbers.json"};
}

constexpr const char* kSerials[] = {"TB-0001-A", "tb-0002-b", "HUB-77"};

bool holdsAnySerial(const std::string& text) {
    for (const char* serial : kSerials) {
        if (text.find(serial) != std::string::npos) {
            return true;
        }
    }
    return false;
}

TEST(SerialNumbers, VerboseListAndTreeShowThem) {
    const CliRun list = run(runList, serialStack(), {"-v", "--hubs"});
    ASSERT_EQ(list.code, kExitOk) << list.err;
    EXPECT_EQ(list.out,
              "-: usb1 Bus 001 Device ---: ID ----:---- - RootHub\n"
              "-: 1-1 Bus 001 Device 002: ID 5a17:0110 480M Serial Hub (VID=0x5A17 PID=0x0110) "
              "Serial=HUB-77\n"
              "1: 1-1.1 Bus 001 Device 003: ID 5a17:0001 12M Twin Board (VID=0x5A17 PID=0x0001) "
              "Serial=TB-0001-A\n"
              "2: 1-2 Bus 001 Device 004: ID 5a17:0001 12M Twin Board (VID=0x5A17 PID=0x0001) "
              "Serial=tb-0002-b\n"
              "3: 1-3 Bus 001 Device 005: ID 5a17:0003 12M Quiet Probe (VID=0x5A17 PID=0x0003) "
              "Serial=?\n"
              "4: 1-4 Bus 001 Device 006: ID 5a17:0004 12M Plain Gadget (VID=0x5A17 PID=0x0004)\n");
    // Without -v the lines stay as they were.
    EXPECT_EQ(run(runList, serialStack(), {}).out.find("Serial="), std::string::npos);
    const CliRun tree = run(runTree, serialStack(), {"-v"});
    EXPECT_NE(tree.out.find("  Port 2: 1-2 Bus 001 Device 004: ID 5a17:0001 12M Twin Board "
                            "(VID=0x5A17 PID=0x0001) Serial=tb-0002-b\n"),
              std::string::npos)
        << tree.out;
    EXPECT_NE(tree.out.find("(hub, 1 port) Serial=HUB-77\n"), std::string::npos) << tree.out;
    EXPECT_EQ(run(runTree, serialStack(), {}).out.find("Serial="), std::string::npos);
    // JSON gives every node's serial number, null where there is none.
    const auto json = nlohmann::json::parse(run(runList, serialStack(), {"--json", "--hubs"}).out);
    std::vector<nlohmann::json> serials;
    for (const auto& node : json["nodes"]) {
        serials.push_back(node["serialNumber"]);
    }
    EXPECT_EQ(serials, (std::vector<nlohmann::json>{nullptr, "HUB-77", "TB-0001-A", "tb-0002-b",
                                                    nullptr, nullptr}));
}

TEST(SerialNumbers, SerialNameAndClassSelectors) {
    struct Case {
        Arguments args;
        std::vector<std::string> paths;  // empty: nothing matches
    };
    const Case cases[] = {
        {{"--serial", "TB-0001"}, {"1:1-1.1"}},
        {{"--serial", "tb-000"}, {"1:1-1.1", "2:1-2"}},
        {{"--serial=0002-B"}, {"2:1-2"}},  // without case
        {{"--serial", "HUB"}, {}},         // a hub is listed with --hubs only
        {{"--serial", "HUB", "--hubs"}, {"-:1-1"}},
        {{"--serial", "A", "-s", ":4"}, {}},
        {{"--name", "twin BOARD"}, {"1:1-1.1", "2:1-2"}},
        {{"--name", "PID=0x0003"}, {"3:1-3"}},
        {{"--name", "board", "--serial", "-b"}, {"2:1-2"}},
        {{"--class", "hid"}, {"3:1-3"}},  // an interface's class
        {{"--class", "03"}, {"3:1-3"}},
        {{"--class", "0xFF"}, {"1:1-1.1", "2:1-2", "4:1-4"}},
        {{"--class", "ff", "-d", ":0004"}, {"4:1-4"}},
        {{"--class", "hub", "--hubs"}, {"-:1-1"}},  // the device's class; root hubs never match
        {{"--class", "audio"}, {}},
        {{"--serial", "TB", "--mask-serials"}, {"1:1-1.1", "2:1-2"}},  // the device's own serial
    };
    for (const Case& c : cases) {
        std::string args;
        for (const std::string& a : c.args) {
            args += a + " ";
        }
        const CliRun r = run(runList, serialStack(), c.args);
        if (c.paths.empty()) {
            EXPECT_EQ(r.code, kExitFailure) << args;
            EXPECT_NE(r.err.find("kavrolen-cli: list: nothing matches "), std::string::npos)
                << args << r.err;
        } else {
            EXPECT_EQ(r.code, kExitOk) << args << r.err;
            EXPECT_EQ(pathsOf(r.out), c.paths) << args;
        }
    }
    // The other commands choose alike.
    const CliRun report = run(runReport, serialStack(), {"--serial", "tb-0002", "--lf"});
    ASSERT_EQ(report.code, kExitOk) << report.err;
    EXPECT_NE(report.out.find("0x03\tiSerialNumber   (tb-0002-b)\n"), std::string::npos);
    EXPECT_EQ(report.out.find("TB-0001-A"), std::string::npos);
    const CliRun check = run(runCheck, serialStack(), {"--name", "quiet"});
    EXPECT_NE(check.out.find("Quiet Probe"), std::string::npos) << check.out << check.err;
    EXPECT_EQ(check.out.find("Twin Board"), std::string::npos) << check.out;
    const CliRun tree = run(runTree, serialStack(), {"--class", "hid"});
    EXPECT_NE(tree.out.find("Quiet Probe (VID=0x5A17 PID=0x0003)  <=\n"), std::string::npos)
        << tree.out;
    // Below a chosen node that matches, whatever else matches is marked too.
    const CliRun subtree = run(runTree, serialStack(), {"1-1", "--name", "B"});
    EXPECT_NE(subtree.out.find("Serial Hub (VID=0x5A17 PID=0x0110) (hub, 1 port)  <=\n"),
              std::string::npos)
        << subtree.out;
    EXPECT_NE(subtree.out.find("Twin Board (VID=0x5A17 PID=0x0001)  <=\n"), std::string::npos)
        << subtree.out;
    EXPECT_EQ(run(runReport, serialStack(), {"--name", "nothing"}).err,
              "kavrolen-cli: report: nothing matches --name nothing (4 devices found)\n");
}

TEST(SerialNumbers, MaskedInEveryOutputWithTheirLength) {
    const CliRun report =
        run(runReport, serialStack(), {"1", "--extended", "--lf", "--mask-serials"});
    ASSERT_EQ(report.code, kExitOk) << report.err;
    EXPECT_FALSE(holdsAnySerial(report.out)) << report.out;
    // The serial number row and both languages of the string section; the
    // other strings are kept.
    EXPECT_NE(report.out.find("0x03\tiSerialNumber   (XXXXXXXXX)\n"), std::string::npos);
    EXPECT_NE(report.out.find("0x03\tString, language 0x0409 (English (United States))   "
                              "(XXXXXXXXX)\n"),
              std::string::npos);
    EXPECT_NE(report.out.find("0x03\tString, language 0x0407 (German (Germany))   (XXXXXXXXX)\n"),
              std::string::npos);
    EXPECT_NE(report.out.find("(Zwillingsplatine)"), std::string::npos);
    // Apart from the masked text the report is the same.
    std::string unmasked = run(runReport, serialStack(), {"1", "--extended", "--lf"}).out;
    for (std::size_t at; (at = unmasked.find("TB-0001-A")) != std::string::npos;) {
        unmasked.replace(at, 9, "XXXXXXXXX");
    }
    EXPECT_EQ(report.out, unmasked);

    const CliRun json = run(runReport, serialStack(), {"all", "--json", "--mask-serials"});
    EXPECT_FALSE(holdsAnySerial(json.out));
    const auto document = nlohmann::json::parse(json.out);
    EXPECT_EQ(document["reports"][1]["node"]["serialNumber"], "XXXXXXXXX");
    for (const Arguments& args : {Arguments{"-v", "--hubs", "--mask-serials"},
                                  Arguments{"--json", "--hubs", "--mask-serials"}}) {
        const CliRun list = run(runList, serialStack(), args);
        EXPECT_FALSE(holdsAnySerial(list.out)) << list.out;
        EXPECT_NE(list.out.find("XXXXXX"), std::string::npos) << list.out;
    }
    const CliRun tree = run(runTree, serialStack(), {"-v", "--mask-serials"});
    EXPECT_FALSE(holdsAnySerial(tree.out));
    EXPECT_NE(tree.out.find(" Serial=XXXXXX\n"), std::string::npos) << tree.out;
}

TEST(SerialNumbers, AMaskedCaptureReplaysToTheMaskedText) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("kavrolen-serial-capture-" + std::to_string(::getpid()) + ".json");
    const BackendChoice replay{BackendChoice::Kind::SimulatedFile, path.string()};
    // Everything, and one board chosen by its own serial number (whose
    // unmasked read must not stay in the file).
    for (const Arguments& selector : {Arguments{}, Arguments{"--serial", "tb-0002"}}) {
        Arguments args{path.string(), "--mask-serials"};
        args.insert(args.end(), selector.begin(), selector.end());
        const CliRun captured = run(runCapture, serialStack(), args);
        ASSERT_EQ(captured.code, kExitOk) << captured.err;
        std::ifstream file(path);
        const std::string content((std::istreambuf_iterator<char>(file)),
                                  std::istreambuf_iterator<char>());
        EXPECT_FALSE(holdsAnySerial(content)) << content;
        for (const Arguments& asked :
             {Arguments{"all", "--extended", "--lf"}, Arguments{"2", "--json"}}) {
            Arguments masked = asked;
            masked.push_back("--mask-serials");
            if (selector.empty() || asked[0] == "2") {
                EXPECT_EQ(run(runReport, replay, asked).out,
                          run(runReport, serialStack(), masked).out);
            }
        }
        EXPECT_EQ(run(runList, replay, {"-v", "--hubs"}).out,
                  run(runList, serialStack(), {"-v", "--hubs", "--mask-serials"}).out);
    }
    std::filesystem::remove(path);
}

}  // namespace
TEST(TreeCommand, AFailedPortShowsWithItsCodeAndTheLaterPortsAreStillWalked) {
    const BackendChoice stack{
        BackendChoice::Kind::SimulatedFile,
        std::string(KAVROLEN_SOURCE_DIR) + "/tests/fixtures/stacks/failed_ports.json"};
    const std::string tree =
        "usbhc1: Fixture Controller\n"
        "  usb1: Bus 001 Device ---: RootHub, 4 ports\n"
        "    Port 1: 1-1 Bus 001 Device 002: ID 5a17:0001 12M First Board (VID=0x5A17 "
        "PID=0x0001)\n"
        "    Port 2: failed (error 31)\n"
        "    Port 3: 1-3 Bus 001 Device 003: ID 5a17:0100 12M USB\\Vendor_5A17_Product_0100 "
        "(hub, 2 ports)\n"
        "      Port 1: failed (error 1167)\n"
        "      Port 2: 1-3.2 Bus 001 Device 004: ID 5a17:0003 12M "
        "USB\\Vendor_5A17_Product_0003\n"
        "    Port 4: 1-4 Bus 001 Device 005: ID 5a17:0004 12M USB\\Vendor_5A17_Product_0004\n";
    for (const char* option : {"", "-v"}) {
        const CliRun r =
            run(runTree, stack,
                *option ? std::vector<std::string>{option} : std::vector<std::string>{});
        ASSERT_EQ(r.code, kExitOk) << r.err;
        EXPECT_EQ(r.out, tree) << option;
    }
    const CliRun list = run(runList, stack, {});
    EXPECT_EQ(pathsOf(list.out), (std::vector<std::string>{"1:1-1", "2:1-3.2", "3:1-4"}));

    const Json json = Json::parse(run(runTree, stack, {"--json"}).out);
    const Json& root = json["nodes"][0]["rootHubs"][0];
    EXPECT_EQ(root["failedPorts"], Json::parse(R"([{"port": 2, "error": 31}])"));
    ASSERT_EQ(root["children"].size(), 3u);
    EXPECT_EQ(root["children"][1]["failedPorts"], Json::parse(R"([{"port": 1, "error": 1167}])"));
    EXPECT_EQ(root["children"][2]["portPath"], "1-4");
    EXPECT_FALSE(root["children"][1]["children"][0].contains("failedPorts"));
}

}  // namespace kavrolen::cli
