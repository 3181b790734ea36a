// SPDX-License-Identifier: Apache-2.0
// The list, report and capture commands over the demo stack, small fixtures
// and fake sysfs trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/cli_commands.h"
#include "cli_run.h"
#include "usb/sim/simulated_stack.h"
#if !defined(_WIN32)
#include "usb/linux/linux_usb_stack_model.h"
#endif

namespace kavrolen::cli {
namespace {

using in_process::CliRun;
using in_process::run;

BackendChoice demo() {
    return {BackendChoice::Kind::Demo, {}};
}

std::filesystem::path tempDir() {
    auto dir = std::filesystem::temp_directory_path() /
               ("kavrolen-cli-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

BackendChoice fixture(const std::string& json) {
    const auto path = tempDir() / "stack.json";
    std::ofstream(path) << json;
    return {BackendChoice::Kind::SimulatedFile, path.string()};
}

TEST(ListCommand, NumbersTheDemoDevicesFromOne) {
    const CliRun r = run(runList, demo(), {});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.out.rfind("1: 1-1 Bus 001 Device 002: ID 4b56:0001 12M Demo Keyboard and Mouse "
                          "(VID=0x4B56 PID=0x0001)\n",
                          0),
              0u)
        << r.out;
    EXPECT_NE(r.out.find("\n11: 2-3 Bus 002 Device 003: ID 3f21:0a30 12M Demo MIDI Keyboard "
                         "(VID=0x3F21 PID=0x0A30)\n"),
              std::string::npos);
}

TEST(ListCommand, AnEmptyStackSaysSo) {
    const CliRun r = run(runList, fixture(R"({"hostControllers": []})"), {});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    EXPECT_EQ(r.out, "No USB devices available.\n");
}

TEST(ListCommand, BadFixturesAndArguments) {
    CliRun r = run(runList, fixture("{ not json"), {});
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_NE(r.err.find("stack.json:1:"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    r = run(runList, demo(), {"extra"});
    EXPECT_EQ(r.code, kExitUsage);
}

TEST(ReportCommand, OneDeviceAndEveryDevice) {
    const CliRun one = run(runReport, demo(), {"2"});
    ASSERT_EQ(one.code, kExitOk) << one.err;
    EXPECT_EQ(one.out.rfind("Information for device Demo ACM Modem (VID=0x4B56 PID=0x0020): \n", 0),
              0u);
    // The report ends with the device's label; the command adds one line break.
    EXPECT_TRUE(one.out.ends_with("\nDemo ACM Modem (VID=0x4B56 PID=0x0020)\n")) << one.out;

    const CliRun all = run(runReport, demo(), {"all"});
    ASSERT_EQ(all.code, kExitOk) << all.err;
    std::size_t reports = 0;
    for (std::size_t at = all.out.find("Information for device "); at != std::string::npos;
         at = all.out.find("Information for device ", at + 1)) {
        ++reports;
        if (at > 0) {
            // Reports are separated by an empty line.
            EXPECT_EQ(all.out.substr(at - 2, 2), "\n\n");
        }
    }
    EXPECT_EQ(reports, 11u);
    EXPECT_NE(all.out.find(one.out.substr(0, one.out.size() - 1)), std::string::npos);
}

TEST(ReportCommand, DemoReportsWalkWithoutErrorsButTheBrokenDevice) {
    const CliRun all = run(runReport, demo(), {"all", "--lf"});
    ASSERT_EQ(all.code, kExitOk) << all.err;
    std::istringstream lines(all.out);
    std::string line;
    std::string device;
    std::vector<std::string> devicesWithErrors;
    while (std::getline(lines, line)) {
        if (line.rfind("Information for device ", 0) == 0) {
            device = line;
        }
        if (line.find("ERROR") != std::string::npos &&
            (devicesWithErrors.empty() || devicesWithErrors.back() != device)) {
            devicesWithErrors.push_back(device);
        }
    }
    ASSERT_EQ(devicesWithErrors.size(), 1u);
    EXPECT_NE(devicesWithErrors[0].find("Broken Descriptor"), std::string::npos);
    EXPECT_EQ(all.out.find('\r'), std::string::npos);
}

TEST(ReportCommand, WritesTheSavedBytesToAFile) {
    const auto path = tempDir() / "report.txt";
    const CliRun r = run(runReport, demo(), {"6", "-o", path.string()});
    ASSERT_EQ(r.code, kExitOk) << r.err;
    EXPECT_TRUE(r.out.empty());
    std::ifstream in(path, std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const CliRun shown = run(runReport, demo(), {"6", "--crlf"});
    // The file holds the report as --crlf writes it to stdout, without its
    // trailing line break: CR LF line ends and no byte order mark.
    EXPECT_EQ(saved, shown.out.substr(0, shown.out.size() - 2));
    EXPECT_EQ(saved.rfind("Information", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
}

TEST(ReportCommand, Failures) {
    struct Case {
        Arguments args;
        int code;
        const char* message;
    };
    const Case cases[] = {
        {{}, kExitUsage, "name a device number"},
        {{"0"}, kExitUsage, "name a device number"},
        {{"x"}, kExitUsage, "name a device number"},
        {{"12"}, kExitFailure, "there is no device 12 (11 devices found)"},
        {{"1", "-o"}, kExitUsage, "-o needs a file name"},
        {{"1", "-o", "/nonexistent-folder/report.txt"},
         kExitFailure,
         "cannot write '/nonexistent-folder/report.txt'"},
        {{"1", "2"}, kExitUsage, "unexpected argument '2'"},
    };
    for (const Case& c : cases) {
        const CliRun r = run(runReport, demo(), c.args);
        EXPECT_EQ(r.code, c.code) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << c.message;
    }
}

// The files in a folder, by name.
std::vector<std::string> filesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// An empty folder of its own for one test.
std::filesystem::path freshDir(const std::string& name) {
    const auto dir = tempDir() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

TEST(CaptureCommand, TheCaptureOfTheDemoGivesItsReports) {
    const auto dir = freshDir("capture-demo");
    const auto path = (dir / "stack.json").string();
    const CliRun captured = run(runCapture, demo(), {path});
    ASSERT_EQ(captured.code, kExitOk) << captured.err;
    EXPECT_EQ(captured.out, "Captured 11 USB devices in '" + path + "'\n");
    EXPECT_TRUE(captured.err.empty()) << captured.err;
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"stack.json"});

    const BackendChoice replay{BackendChoice::Kind::SimulatedFile, path};
    EXPECT_EQ(run(runList, replay, {}).out, run(runList, demo(), {}).out);
    const CliRun all = run(runReport, replay, {"all"});
    ASSERT_EQ(all.code, kExitOk) << all.err;
    EXPECT_EQ(all.out, run(runReport, demo(), {"all"}).out);
    // A report on its own asks nothing that the capture lacks, nor does an
    // extended one (the HID report descriptors of the keyboard and mouse).
    for (int n = 1; n <= 11; ++n) {
        const std::string entry = std::to_string(n);
        EXPECT_EQ(run(runReport, replay, {entry}).out, run(runReport, demo(), {entry}).out)
            << "device " << n;
        EXPECT_EQ(run(runReport, replay, {entry, "--extended"}).out,
                  run(runReport, demo(), {entry, "--extended"}).out)
            << "device " << n << ", extended";
    }
    EXPECT_NE(run(runReport, replay, {"1", "--extended"}).out.find("HID Report Descriptor:"),
              std::string::npos);
    // The extended reports' reads are recorded too: the SuperSpeed logger's
    // BOS and the hubs' descriptors.
    const CliRun extended = run(runReport, replay, {"all", "--extended"});
    ASSERT_EQ(extended.code, kExitOk) << extended.err;
    EXPECT_EQ(extended.out, run(runReport, demo(), {"all", "--extended"}).out);
    EXPECT_NE(extended.out.find("Whole BOS Descriptor as hex dump: "), std::string::npos);
    const CliRun hub = run(runReport, replay, {"1-2", "--extended"});
    EXPECT_EQ(hub.out, run(runReport, demo(), {"1-2", "--extended"}).out);
    EXPECT_NE(hub.out.find("0x04\tbNbrPorts\n"), std::string::npos);
}

TEST(CaptureCommand, Failures) {
    const auto dir = freshDir("capture-failures");
    struct Case {
        BackendChoice choice;
        Arguments args;
        int code;
        std::string message;  // how stderr starts
    };
    const std::string folder = (dir / "folder").string();
    std::filesystem::create_directories(folder);
    // The reasons in the platform's words. Windows has its own (which Wine
    // words differently again), so there only the start of the line counts.
#if defined(_WIN32)
    const std::string noSuchFolder;
    const std::string aFolder;
#else
    const std::string noSuchFolder = "No such file or directory\n";
    const std::string aFolder = "Is a directory\n";
#endif
    const Case cases[] = {
        {demo(), {}, kExitUsage, "kavrolen-cli: capture: name the file to write\n"},
        {demo(), {"a.json", "b.json"}, kExitUsage, "kavrolen-cli: capture: name the file"},
        {demo(), {"-o"}, kExitUsage, "kavrolen-cli: capture: name the file"},
        // Once the file is named, an option capture does not take is only that.
        {demo(),
         {"a.json", "--extended"},
         kExitUsage,
         "kavrolen-cli: capture: unknown option '--extended'\n"},
        {demo(),
         {"/nonexistent-folder/stack.json"},
         kExitFailure,
         "kavrolen-cli: capture: cannot write '/nonexistent-folder/stack.json': " + noSuchFolder},
        {demo(),
         {folder},
         kExitFailure,
         "kavrolen-cli: capture: cannot write '" + folder + "': " + aFolder},
        {fixture("{ not json"), {(dir / "x.json").string()}, kExitFailure, "kavrolen-cli: "},
    };
    for (const Case& c : cases) {
        const CliRun r = run(runCapture, c.choice, c.args);
        EXPECT_EQ(r.code, c.code) << c.message;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        if (c.code == kExitFailure) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;  // one line
        }
        EXPECT_TRUE(r.out.empty()) << c.message;
    }
    // Nothing half-written is left beside the target.
    EXPECT_EQ(filesIn(dir), std::vector<std::string>{"folder"});
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

#if !defined(_WIN32)
// The live backend of Linux over made-up sysfs trees. (The live backend of
// Windows is checked by the Windows end-to-end tests under Wine.)
TEST(LiveBackend, WithoutAUsbSubsystem) {
    // A sysfs without bus/usb and a /dev without bus/usb: a machine with no USB.
    const auto root = freshDir("no-usb");
    std::filesystem::create_directories(root / "sys" / "devices");
    std::filesystem::create_directories(root / "dev");
    BackendChoice live;
    live.sysRoot = (root / "sys").string();
    live.devRoot = (root / "dev").string();

    const CliRun list = run(runList, live, {});
    EXPECT_EQ(list.code, kExitOk);
    EXPECT_EQ(list.out, "No USB devices available.\n");
    EXPECT_TRUE(list.err.empty()) << list.err;

    const auto path = (root / "stack.json").string();
    const CliRun captured = run(runCapture, live, {path});
    EXPECT_EQ(captured.code, kExitOk) << captured.err;
    EXPECT_EQ(captured.out, "Captured 0 USB devices in '" + path + "'\n");
    const sim::FixtureLoad load = sim::loadFixtureFile(path);
    ASSERT_TRUE(load) << load.error;
    EXPECT_TRUE(load.stack->hostControllers.empty());
}

TEST(LiveBackend, CaptureSaysOnceWhenAccessIsLimited) {
    // A bus in sysfs but no usbfs: the devices can only be read in part.
    const auto root = freshDir("limited");
    std::filesystem::create_directories(root / "sys" / "bus" / "usb" / "devices" / "usb1");
    std::filesystem::create_directories(root / "dev");
    BackendChoice live;
    live.sysRoot = (root / "sys").string();
    live.devRoot = (root / "dev").string();

    const CliRun captured = run(runCapture, live, {(root / "stack.json").string()});
    EXPECT_EQ(captured.code, kExitOk) << captured.err;
    EXPECT_EQ(captured.err, std::string("kavrolen-cli: ") + kLimitedAccessNotice + "\n");
}
#endif

}  // namespace
}  // namespace kavrolen::cli
