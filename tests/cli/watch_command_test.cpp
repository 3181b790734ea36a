// SPDX-License-Identifier: Apache-2.0
// watch and --wait over the live backend of Linux on a made-up sysfs tree,
// with a hotplug monitor the test drives: devices are plugged into the tree
// and the monitor then tells of it, as udev would.
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <thread>

#include "cli/cli_commands.h"
#include "cli/command_output.h"
#include "cli/stack_watch.h"
#include "cli_run.h"
#include "fake_usb_tree.h"

namespace kavrolen::cli {
namespace {

using namespace std::chrono_literals;
using in_process::run;
using test::configurationSet;
using test::deviceDescriptor;
using test::endpointDescriptor;
using test::FakeDevice;
using test::interfaceDescriptor;
using test::join;

// The events a test pushes, and a pipe that is readable while some wait.
struct MonitorState {
    int pipe[2] = {-1, -1};
    std::mutex lock;
    std::vector<HotplugEvent> events;
    std::promise<void> opened;
    std::atomic<bool> wasOpened{false};

    MonitorState() {
        EXPECT_EQ(::pipe(pipe), 0);
        (void)::fcntl(pipe[0], F_SETFL, O_NONBLOCK);
    }
    ~MonitorState() {
        ::close(pipe[0]);
        ::close(pipe[1]);
    }
    void push(std::vector<HotplugEvent> more) {
        {
            std::lock_guard<std::mutex> hold(lock);
            events.insert(events.end(), more.begin(), more.end());
        }
        EXPECT_EQ(::write(pipe[1], "e", 1), 1);
    }
};

class FakeMonitor : public HotplugMonitor {
public:
    explicit FakeMonitor(std::shared_ptr<MonitorState> state) : state_(std::move(state)) {}
    int descriptor() const override { return state_->pipe[0]; }
    std::vector<HotplugEvent> takeEvents() override {
        char drain[64];
        while (::read(state_->pipe[0], drain, sizeof drain) > 0) {
        }
        std::lock_guard<std::mutex> hold(state_->lock);
        return std::exchange(state_->events, {});
    }

private:
    std::shared_ptr<MonitorState> state_;
};

FakeDevice stick(std::uint16_t product, unsigned devnum, const std::string& name,
                 std::uint16_t vendor = 0x0781) {
    FakeDevice d;
    d.descriptors = join(
        {deviceDescriptor({.idVendor = vendor, .idProduct = product, .iProduct = 1}),
         configurationSet(1, 0,
                          {interfaceDescriptor(0, 0, 2, 8, 0), endpointDescriptor(0x81, 2, 512),
                           endpointDescriptor(0x02, 2, 512)})});
    d.devnum = devnum;
    d.strings = {{"product", name}};
    d.interfaces = {{0, 0, 2, std::nullopt}};
    return d;
}

HotplugEvent added(const std::string& name) {
    return {HotplugEvent::Action::Added, name};
}
HotplugEvent removed(const std::string& name) {
    return {HotplugEvent::Action::Removed, name};
}

// A live stack of one bus with a stick on port 1, and the monitor the
// commands get.
struct Rig {
    test::FakeUsbTree tree;
    std::shared_ptr<MonitorState> monitor = std::make_shared<MonitorState>();
    BackendChoice choice;

    Rig() {
        tree.addController("0000:00:14.0", 1, 4);
        tree.addDevice("1-1", stick(0x0001, 2, "Old Stick"));
        choice.sysRoot = tree.sysRoot();
        choice.devRoot = tree.devRoot();
        choice.openMonitor = [state = monitor](std::string&) -> std::unique_ptr<HotplugMonitor> {
            if (!state->wasOpened.exchange(true)) {
                state->opened.set_value();
            }
            return std::make_unique<FakeMonitor>(state);
        };
    }
    // Returns once the command listens (the monitor is opened after the
    // signal handlers are in place).
    void waitUntilListening() {
        ASSERT_EQ(monitor->opened.get_future().wait_for(10s), std::future_status::ready);
    }
};

// The list line of a device of the rig's stack, without its number.
std::string listed(const BackendChoice& choice, const std::string& selector) {
    const in_process::CliRun listed = run(runList, choice, {selector});
    EXPECT_EQ(listed.code, kExitOk) << listed.err;
    const std::string& line = listed.out;
    const std::size_t at = line.find(": ");
    return at == std::string::npos ? line : line.substr(at + 2, line.size() - at - 3);
}

// A command run on its own thread, with stdout through a pipe as the
// program has it.
struct Running {
    int pipe[2] = {-1, -1};
    std::ostringstream err;
    std::future<int> code;
    std::string pending;

    Running(in_process::Command command, const BackendChoice& choice, Arguments args) {
        EXPECT_EQ(::pipe(pipe), 0);
        code = std::async(std::launch::async, [this, command, &choice, args] {
            DescriptorOutput buffer(pipe[1]);
            std::ostream out(&buffer);
            std::istringstream in;
            return command(choice, args, CommandStreams{in, out, err});
        });
    }
    ~Running() {
        // A test that failed half-way still ends what it started.
        if (code.valid() && code.wait_for(0s) != std::future_status::ready) {
            ::kill(::getpid(), SIGTERM);
            (void)code.wait_for(10s);
        }
        ::close(pipe[0]);
        ::close(pipe[1]);
    }
    // The next line of stdout, or "" when none comes within `limit`.
    std::string line(std::chrono::milliseconds limit = 5000ms) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (pending.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            pollfd ready{pipe[0], POLLIN, 0};
            if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
                return "";
            }
            char bytes[256];
            const ssize_t n = ::read(pipe[0], bytes, sizeof bytes);
            if (n <= 0) {
                return "";
            }
            pending.append(bytes, static_cast<std::size_t>(n));
        }
        const std::size_t at = pending.find('\n');
        std::string text = pending.substr(0, at);
        pending.erase(0, at + 1);
        return text;
    }
    int finish() {
        EXPECT_EQ(code.wait_for(10s), std::future_status::ready) << "the command did not end";
        return code.get();
    }
};

// "2027-01-03T11:45:07.250Z": UTC to the millisecond.
bool isWatchTime(const std::string& text) {
    const std::string form = "dddd-dd-ddTdd:dd:dd.dddZ";
    if (text.size() != form.size()) {
        return false;
    }
    for (std::size_t i = 0; i < form.size(); ++i) {
        if (form[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != form[i]) {
            return false;
        }
    }
    return true;
}

// A line of watch: its time in that form, then its action and the rest.
struct WatchLine {
    std::string action;
    std::string rest;
};
std::optional<WatchLine> watchLine(const std::string& line) {
    const std::size_t space = line.find(' ');
    const std::size_t second = line.find(' ', space + 1);
    if (space == std::string::npos || second == std::string::npos ||
        !isWatchTime(line.substr(0, space))) {
        return std::nullopt;
    }
    WatchLine parts{line.substr(space + 1, second - space - 1), line.substr(second + 1)};
    if (parts.action != "add" && parts.action != "remove") {
        return std::nullopt;
    }
    return parts;
}

TEST(Watch, TellsWhatCameAndWentAndEndsOnSignals) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        Rig rig;
        // What list shows of the stick that comes (asked before the watch
        // runs: the stack a command reads is the process's).
        rig.tree.addDevice("1-2", stick(0x0002, 3, "New Stick"));
        const std::string shown = listed(rig.choice, "1-2");
        EXPECT_EQ(shown.rfind("1-2 Bus 001 Device 003: ID 0781:0002 480M ", 0), 0u) << shown;
        rig.tree.unplug("1-2");
        // Only vendor 0781's devices: -d filters. The line of the stick
        // already there says that the watch has read the stack.
        Running watch(runWatch, rig.choice, {"-d", "0781:", "--existing"});
        std::string line = watch.line();
        std::optional<WatchLine> m = watchLine(line);
        ASSERT_TRUE(m) << line;
        EXPECT_EQ(m->action, "add");
        EXPECT_EQ(m->rest.rfind("1-1 Bus 001 Device 002: ID 0781:0001 480M ", 0), 0u) << line;

        // Two devices in one burst, one of them filtered out.
        rig.tree.addDevice("1-2", stick(0x0002, 3, "New Stick"));
        rig.tree.addDevice("1-3", stick(0x0003, 4, "Other Stick", 0x0782));
        rig.monitor->push({added("1-2"), {HotplugEvent::Action::Other, "1-2"}, added("1-3")});
        line = watch.line();
        m = watchLine(line);
        ASSERT_TRUE(m) << line;
        EXPECT_EQ(m->action, "add");
        EXPECT_EQ(m->rest, shown);  // the label and numbers that list shows

        // Gone: told as it was seen.
        rig.tree.unplug("1-2");
        rig.monitor->push({removed("1-2")});
        line = watch.line();
        m = watchLine(line);
        ASSERT_TRUE(m) << line;
        EXPECT_EQ(m->action, "remove");
        EXPECT_EQ(m->rest, shown);

        // Plugged in and out within one burst: nothing changed, no line;
        // events that tell of no device coming or going read nothing.
        rig.tree.addDevice("1-2", stick(0x0002, 5, "New Stick"));
        rig.tree.unplug("1-2");
        rig.monitor->push({added("1-2"), removed("1-2")});
        rig.monitor->push({{HotplugEvent::Action::Other, "1-1"}});
        EXPECT_EQ(watch.line(1000ms), "");

        ::kill(::getpid(), signal);
        EXPECT_EQ(watch.finish(), kExitOk);
        EXPECT_EQ(watch.err.str(), "");
    }
}

TEST(Watch, ExistingAndJsonLines) {
    Rig rig;
    Running watch(runWatch, rig.choice, {"--existing", "--json"});
    const auto event = [&] {
        const std::string line = watch.line();
        EXPECT_FALSE(line.empty());
        return line.empty() ? nlohmann::json() : nlohmann::json::parse(line);
    };
    nlohmann::json first = event();
    EXPECT_EQ(first["format"]["name"], "kavrolen");
    EXPECT_EQ(first["kind"], "watch");
    EXPECT_EQ(first["action"], "add");
    EXPECT_TRUE(isWatchTime(first["time"].get<std::string>())) << first["time"];
    EXPECT_EQ(first["node"]["portPath"], "1-1");
    EXPECT_EQ(first["node"]["idProduct"], 1);
    EXPECT_EQ(first["node"]["kind"], "device");

    rig.tree.unplug("1-1");
    rig.monitor->push({removed("1-1")});
    nlohmann::json gone = event();
    EXPECT_EQ(gone["action"], "remove");
    EXPECT_EQ(gone["node"], first["node"]);  // the node as it was when it came
    ::kill(::getpid(), SIGTERM);
    EXPECT_EQ(watch.finish(), kExitOk);
}

TEST(Watch, EndsWhenTheReaderGoesAway) {
    // With lines to write (a write fails with EPIPE), and without (the pipe
    // tells that its reader went): exit 0, nothing on stderr.
    for (const bool existing : {true, false}) {
        SCOPED_TRACE(existing);
        Rig rig;
        int pipe[2];
        ASSERT_EQ(::pipe(pipe), 0);
        ::close(pipe[0]);
        DescriptorOutput buffer(pipe[1]);
        std::ostream out(&buffer);
        std::istringstream in;
        std::ostringstream err;
        Arguments args;
        if (existing) {
            args.push_back("--existing");
        }
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(runWatch(rig.choice, args, {in, out, err}), kExitOk);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_EQ(err.str(), "");
        ::close(pipe[1]);
    }
}

TEST(Watch, RefusesWhatCannotChange) {
    const BackendChoice demo{BackendChoice::Kind::Demo, {}};
    const struct {
        BackendChoice choice;
        Arguments args;
        std::string message;
    } cases[] = {
        {demo, {}, "kavrolen-cli: watch: a simulated stack never changes"},
        {{}, {"2"}, "kavrolen-cli: watch: list numbers shift as devices come and go"},
        {{}, {"--wait"}, "kavrolen-cli: watch: unknown option '--wait'"},
    };
    for (const auto& c : cases) {
        const in_process::CliRun r = run(runWatch, c.choice, c.args);
        EXPECT_EQ(r.code, kExitUsage);
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST(WaitOption, Values) {
    const struct {
        const char* arg;
        OptionArgument result;
        long long ms;
    } cases[] = {
        {"--wait", OptionArgument::Taken, 30000},
        {"--wait=10", OptionArgument::Taken, 10000},
        {"--wait=0.5", OptionArgument::Taken, 500},
        {"--wait=.25", OptionArgument::Taken, 250},
        {"--wait=0", OptionArgument::Taken, 0},
        {"--wait=86400", OptionArgument::Taken, 86400000},
        {"--wait=86400.001", OptionArgument::Invalid, 0},
        {"--wait=99999999999999999999", OptionArgument::Invalid, 0},
        {"--wait=", OptionArgument::Invalid, 0},
        {"--wait=.", OptionArgument::Invalid, 0},
        {"--wait=1.2345", OptionArgument::Invalid, 0},
        {"--wait=-1", OptionArgument::Invalid, 0},
        {"--wait=1e3", OptionArgument::Invalid, 0},
        {"--wait=10s", OptionArgument::Invalid, 0},
        {"--waits", OptionArgument::NotMine, 0},
    };
    for (const auto& c : cases) {
        std::optional<std::chrono::milliseconds> wait;
        std::string error;
        EXPECT_EQ(takeWaitOption(c.arg, wait, error), c.result) << c.arg;
        if (c.result == OptionArgument::Taken) {
            ASSERT_TRUE(wait) << c.arg;
            EXPECT_EQ(wait->count(), c.ms) << c.arg;
        } else {
            EXPECT_FALSE(wait) << c.arg;
            EXPECT_EQ(error.empty(), c.result == OptionArgument::NotMine) << c.arg;
        }
    }
}

TEST(Wait, RunsOnceTheDeviceAppears) {
    // check and list, the device plugged in after they started to wait.
    using in_process::Command;
    const struct {
        Command command;
        Arguments args;
        int code;
        std::string firstLine;
    } commands[] = {
        {runCheck, {"-d", "0781:0002", "--wait=10"}, kExitFindings, "Device 2: "},
        {runList, {"--wait", "1-2"}, kExitOk, "2: 1-2 Bus 001 Device 003: ID 0781:0002 480M "},
    };
    for (const auto& [command, args, code, firstLine] : commands) {
        Rig rig;
        Running waiting(command, rig.choice, args);
        rig.waitUntilListening();
        EXPECT_EQ(waiting.code.wait_for(300ms), std::future_status::timeout) << "it did not wait";
        const auto plugged = std::chrono::steady_clock::now();
        rig.tree.addDevice("1-2", stick(0x0002, 3, "New Stick"));
        rig.monitor->push({added("1-2")});
        EXPECT_EQ(waiting.finish(), code) << waiting.err.str();
        // Within the settle time and a look, not the time of --wait.
        EXPECT_LT(std::chrono::steady_clock::now() - plugged, kHotplugLongestSettle + 1s);
        const std::string line = waiting.line();
        EXPECT_EQ(line.rfind(firstLine, 0), 0u) << line;
    }
}

TEST(Wait, FailsWhenItsTimeRunsOut) {
    Rig rig;
    // Another device comes meanwhile: it is not the one waited for.
    std::thread plug([&] {
        rig.waitUntilListening();
        rig.tree.addDevice("1-3", stick(0x0003, 4, "Other Stick"));
        rig.monitor->push({added("1-3")});
    });
    const auto start = std::chrono::steady_clock::now();
    const in_process::CliRun r =
        run(runCheck, rig.choice, {"-d", "0781:0002", "--wait=0.8", "--strict"});
    const auto waited = std::chrono::steady_clock::now() - start;
    plug.join();
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_EQ(r.err,
              "kavrolen-cli: check: nothing matches -d 0781:0002 (2 devices found), after waiting "
              "0.8 s\n");
    EXPECT_EQ(r.out, "");
    EXPECT_GE(waited, 800ms);
    EXPECT_LT(waited, 800ms + kHotplugLongestSettle);
}

TEST(Wait, ADeviceThatCannotBeReadIsNoDeviceYet) {
    // Its configuration cannot be read (the kernel has not got it yet, or
    // its files are not readable): waited for, and the message says so.
    Rig rig;
    FakeDevice half = stick(0x0002, 3, "New Stick");
    half.descriptors.resize(18);
    rig.tree.addDevice("1-2", half);
    const in_process::CliRun r = run(runCheck, rig.choice, {"1-2", "--wait=0.6"});
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_EQ(r.err,
              "kavrolen-cli: check: what port path 1-2 chooses is attached, but its descriptors "
              "could not be read, after waiting 0.6 s\n");
}

TEST(Wait, WithoutAMonitorTheStackIsReadAgain) {
    Rig rig;
    rig.choice.openMonitor = [](std::string& error) -> std::unique_ptr<HotplugMonitor> {
        error = "no netlink here";
        return nullptr;
    };
    std::thread plug([&] {
        std::this_thread::sleep_for(200ms);
        rig.tree.addDevice("1-2", stick(0x0002, 3, "New Stick"));
    });
    const in_process::CliRun r = run(runList, rig.choice, {"-d", "0781:0002", "--wait=5"});
    EXPECT_EQ(r.code, kExitOk) << r.err;
    plug.join();
    EXPECT_EQ(r.out.rfind("2: 1-2 Bus 001 Device 003: ID 0781:0002 480M ", 0), 0u) << r.out;
}

TEST(Wait, ASignalEndsIt) {
    Rig rig;
    Running waiting(runReport, rig.choice, {"-d", "0781:0002", "--wait=30"});
    rig.waitUntilListening();
    ::kill(::getpid(), SIGINT);
    EXPECT_EQ(waiting.finish(), kExitFailure);
    EXPECT_EQ(waiting.err.str(),
              "kavrolen-cli: report: interrupted while waiting for -d 0781:0002\n");
}

TEST(Wait, ASimulatedStackIsLookedAtOnce) {
    const BackendChoice demo{BackendChoice::Kind::Demo, {}};
    const auto start = std::chrono::steady_clock::now();
    const in_process::CliRun r = run(runCheck, demo, {"-d", "ffff:", "--wait=30"});
    EXPECT_EQ(r.code, kExitFailure);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_EQ(r.err.rfind("kavrolen-cli: check: nothing matches -d ffff:", 0), 0u) << r.err;
}

TEST(Wait, UsageErrors) {
    const BackendChoice demo{BackendChoice::Kind::Demo, {}};
    using in_process::Command;
    const struct {
        Command command;
        Arguments args;
        std::string message;
    } cases[] = {
        {runList, {"--wait=soon"}, "kavrolen-cli: list: --wait=SECONDS needs a number of seconds"},
        {runCapture,
         {"x.json", "--wait=90000"},
         "kavrolen-cli: capture: --wait=90000 is longer than the longest wait, 86400 s"},
        {runCheck, {"--decode", "-", "--wait"}, "kavrolen-cli: check: --wait waits for a device"},
        {runTree, {"--wait"}, "kavrolen-cli: tree: unknown option '--wait'"},
        {runReport, {"all", "--wait=5", "--wait"}, "kavrolen-cli: report: --wait is given twice"},
    };
    for (const auto& c : cases) {
        const in_process::CliRun r = run(c.command, demo, c.args);
        EXPECT_EQ(r.code, kExitUsage) << c.message;
        EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    }
}

}  // namespace
}  // namespace kavrolen::cli
#endif
