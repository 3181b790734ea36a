// SPDX-License-Identifier: Apache-2.0
#include "cli/stack_watch.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <ostream>
#include <thread>
#include <vector>

#include "cli/stack_session.h"
#include "usb/topology_tree.h"
#include "usb/usb_topology.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace kavrolen::cli {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Waits for USB devices to come or go, and carries out --wait from parsing its argument to its
// final message. A StackWatcher sleeps in waitReady on a signal pipe, the hotplug monitor and, if
// given, an output descriptor; waitForChange turns those wakeups and its time limits into one
// StackChange, folding a burst of events into a single result. waitForSelection alternates a fresh
// enumeration with waitForChange until the chosen nodes can be read. The signal handler reaches
// the watcher through file-level variables, so only one watcher should exist at a time.
volatile std::sig_atomic_t stopSignalled = 0;
#if !defined(_WIN32)
// The write end of the watcher's pipe, for the signal handler.
volatile std::sig_atomic_t stopPipeWrite = -1;
#endif

extern "C" void onStopSignal(int) {
    stopSignalled = 1;
#if !defined(_WIN32)
    // The flag alone would not wake a poll that is just about to start; the byte in the pipe does,
    // because it stays there to be seen.
    if (stopPipeWrite >= 0) {
        // The handler may run between a failed call and the code that reads its errno, and write
        // can overwrite that value.
        const int saved = errno;
        const char byte = 's';
        (void)!::write(stopPipeWrite, &byte, 1);
        errno = saved;
    }
#endif
}

// Presence is not enough to end a wait: a device can be listed before its descriptors can be read.
// This checks the device descriptor's first two bytes, then requests the active configuration if
// there is one.
bool nodeReadable(UsbTopology& topology, const SelectedNode& node) {
    const TreeEntry& entry = node.entry;
    if (entry.kind != NodeKind::Device && entry.kind != NodeKind::ExternalHub) {
        return true;  // a root hub or controller is there as soon as its bus is
    }
    const UsbNodeIdentity& id = nodeOf(topology, entry).identity;
    // USB 2.0 Table 9-8: bLength 18, bDescriptorType DEVICE.
    if (!id.connection || id.deviceDescriptor[0] != 18 || id.deviceDescriptor[1] != 0x01) {
        return false;
    }
    if (id.connection->CurrentConfigurationValue == 0) {
        return true;  // not configured: the device descriptor is all there is
    }
    std::vector<std::uint8_t> set;
    const UsbTopology::ReportTarget target{entry.kind == NodeKind::Device
                                               ? UsbTopology::ReportTarget::Kind::Device
                                               : UsbTopology::ReportTarget::Kind::ExternalHub,
                                           entry.index};
    return topology.activeConfiguration(target, set) == wn_error::kSuccess;
}

}  // namespace

OptionArgument takeWaitOption(const std::string& arg, std::optional<milliseconds>& wait,
                              std::string& error) {
    // rfind with position 0 matches only at the start, so "--waiting" is left for other parsers.
    if (arg != "--wait" && arg.rfind("--wait=", 0) != 0) {
        return OptionArgument::NotMine;
    }
    if (wait) {
        error = givenTwice("--wait");
        return OptionArgument::Invalid;
    }
    if (arg == "--wait") {
        wait = std::chrono::duration_cast<milliseconds>(kDefaultWait);
        return OptionArgument::Taken;
    }
    const std::string prefix = "--wait=";
    const std::string value = arg.substr(prefix.size());
    // Whole seconds and at most milliseconds, in plain digits.
    long long whole = 0;
    long long thousandths = 0;
    std::size_t at = 0;
    const long long longest = kLongestWait.count();
    // The test against longest ends the loop once the number has passed the limit, before further
    // digits could overflow whole.
    while (at < value.size() && value[at] >= '0' && value[at] <= '9' && whole <= longest) {
        whole = whole * 10 + (value[at++] - '0');
    }
    const std::size_t digits = at;
    std::size_t fraction = 0;
    if (at < value.size() && value[at] == '.') {
        ++at;
        // At most three digits are taken. A fourth, as in 0.0005, leaves at short of the end and
        // the value is rejected below.
        while (at < value.size() && value[at] >= '0' && value[at] <= '9' && fraction < 3) {
            thousandths = thousandths * 10 + (value[at++] - '0');
            ++fraction;
        }
        // Scales the fraction to thousandths: 0.5 reads 5 with one digit, and two more rounds make
        // it 500.
        for (std::size_t f = fraction; f < 3; ++f) {
            thousandths *= 10;
        }
    }
    // One side of the point may be empty, so ".5" and "5." pass, while "" and "." have no digit at
    // all. Any leftover character also fails.
    if ((digits == 0 && fraction == 0) || at != value.size()) {
        error = "--wait=SECONDS needs a number of seconds (such as 10 or 0.5), not '" + value + "'";
        return OptionArgument::Invalid;
    }
    // The limit itself is allowed, but not a thousandth more.
    if (whole > longest || (whole == longest && thousandths > 0)) {
        error = "--wait=" + value + " is longer than the longest wait, " + std::to_string(longest) +
                " s";
        return OptionArgument::Invalid;
    }
    wait = milliseconds(whole * 1000 + thousandths);
    return OptionArgument::Taken;
}

std::string waitText(milliseconds wait) {
    const long long ms = wait.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        char fraction[8];
        std::snprintf(fraction, sizeof fraction, ".%03lld", ms % 1000);
        std::string digits = fraction;
        // Ends before the point, since a nonzero remainder has a nonzero digit: 1050 ms gives
        // ".050", trimmed to ".05", and the text "1.05 s".
        while (digits.back() == '0') {
            digits.pop_back();
        }
        text += digits;
    }
    return text + " s";
}

// ---- StackWatcher -----------------------------------------------------------

#if !defined(_WIN32)
struct StackWatcher::Signals {
    // -1 marks an end that is not open: if pipe() fails, the handler skips its write, poll ignores
    // the entry and the destructor closes nothing.
    int pipe[2] = {-1, -1};
    struct sigaction previousInt {};
    struct sigaction previousTerm {};
    struct sigaction previousPipe {};

    Signals() {
        if (::pipe(pipe) == 0) {
            // Non-blocking, so that the handler cannot hang on a full pipe; close-on-exec, so that
            // a program started from here does not inherit the ends.
            for (const int fd : pipe) {
                (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
                (void)::fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
        }
        // The flag is cleared and the pipe published before the handlers are installed; the other
        // way round, a signal arriving in between could be wiped out or find no pipe.
        stopSignalled = 0;
        stopPipeWrite = pipe[1];
        struct sigaction stop {};
        stop.sa_handler = onStopSignal;
        sigemptyset(&stop.sa_mask);
        ::sigaction(SIGINT, &stop, &previousInt);
        ::sigaction(SIGTERM, &stop, &previousTerm);
        struct sigaction ignore {};
        // With SIGPIPE ignored, writing to a pipe whose reader has gone fails with EPIPE instead
        // of ending the process.
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGPIPE, &ignore, &previousPipe);
    }
    ~Signals() {
        ::sigaction(SIGINT, &previousInt, nullptr);
        ::sigaction(SIGTERM, &previousTerm, nullptr);
        ::sigaction(SIGPIPE, &previousPipe, nullptr);
        // Comes after the old handlers are back and before the close, so that onStopSignal cannot
        // write to a descriptor number that is closed or already reused.
        stopPipeWrite = -1;
        for (const int fd : pipe) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
};
#else
struct StackWatcher::Signals {
    using Handler = void (*)(int);
    Handler previousInt;
    Handler previousTerm;
    Signals() {
        // Cleared before the handlers go in, so that an early signal is not lost.
        stopSignalled = 0;
        previousInt = std::signal(SIGINT, onStopSignal);
        previousTerm = std::signal(SIGTERM, onStopSignal);
    }
    ~Signals() {
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
    }
};
#endif

StackWatcher::StackWatcher(const BackendChoice& choice, int output)
    : output_(output), signals_(std::make_unique<Signals>()) {
    if (choice.kind == BackendChoice::Kind::Live && choice.openMonitor) {
        monitor_ = choice.openMonitor(monitorError_);
        // A monitor without a descriptor cannot be polled. Dropping it makes waitForChange fall
        // back to looking again at intervals.
        if (monitor_ && monitor_->descriptor() < 0) {
            monitor_.reset();
        }
    }
}

// Defined here because the unique_ptr needs the complete Signals type to destroy it.
StackWatcher::~StackWatcher() = default;

// Sleeps until a stop, a device event or the timeout; a negative timeout means no limit. A stop is
// tested first, so it wins over events that arrive together with it.
StackWatcher::Ready StackWatcher::waitReady(milliseconds timeout) {
#if !defined(_WIN32)
    for (;;) {
        pollfd fds[3];
        nfds_t count = 0;
        fds[count++] = {signals_->pipe[0], POLLIN, 0};
        // Without a monitor this index equals outputAt, which is why the tests below check
        // monitor_ and output_ again before using a slot.
        const nfds_t monitorAt = count;
        if (monitor_) {
            fds[count++] = {monitor_->descriptor(), POLLIN, 0};
        }
        const nfds_t outputAt = count;
        if (output_ >= 0) {
            // No events asked for: poll tells POLLERR (a pipe without a
            // reader) or POLLHUP (a socket whose peer went) all the same.
            fds[count++] = {output_, 0, 0};
        }
        // poll takes an int, so a longer timeout is cut to INT_MAX and ends early; waitForChange
        // then works out what is left and waits again.
        const int ms = timeout.count() < 0
                           ? -1
                           : static_cast<int>(std::min<long long>(timeout.count(), INT_MAX));
        const int n = ::poll(fds, count, ms);
        if (n < 0 && errno == EINTR) {
            continue;  // a signal's byte waits in the pipe
        }
        if (n <= 0) {
            return Ready::Timeout;
        }
        // The byte is not read out of the pipe, so it would stop later calls too.
        if (fds[0].revents != 0 || stopSignalled != 0) {
            stopped_ = true;
            return Ready::Stop;
        }
        if (output_ >= 0 && fds[outputAt].revents != 0) {
            // POLLNVAL says that the number is not an open descriptor, not that a reader left. It
            // is dropped from the watch and the poll starts over.
            if ((fds[outputAt].revents & POLLNVAL) != 0) {
                output_ = -1;
                continue;
            }
            stopped_ = true;
            return Ready::Stop;
        }
        if (monitor_ && fds[monitorAt].revents != 0) {
            return Ready::Events;
        }
        return Ready::Timeout;
    }
#else
    // No descriptors to wait on: the signal's flag is looked at in slices.
    const auto end = steady_clock::now() + (timeout.count() < 0 ? milliseconds(INT_MAX) : timeout);
    while (stopSignalled == 0 && steady_clock::now() < end) {
        // Slices of at most 100 ms bound how late a signal is noticed. The extra millisecond makes
        // up for truncation: with 0.4 ms left the cast gives 0, and the loop would spin.
        std::this_thread::sleep_for(std::min<milliseconds>(
            milliseconds(100),
            std::chrono::duration_cast<milliseconds>(end - steady_clock::now()) + milliseconds(1)));
    }
    if (stopSignalled != 0) {
        stopped_ = true;
        return Ready::Stop;
    }
    return Ready::Timeout;
#endif
}

bool StackWatcher::tookDeviceEvents() {
    bool cameOrWent = false;
    // Goes through the whole batch even after a match. Events of action Other are consumed but do
    // not count as a device coming or going.
    for (const HotplugEvent& event : monitor_->takeEvents()) {
        cameOrWent = cameOrWent || event.action != HotplugEvent::Action::Other;
    }
    return cameOrWent;
}

StackChange StackWatcher::waitForChange(std::optional<steady_clock::time_point> deadline,
                                        std::optional<milliseconds> recheck) {
    // With no events to hear, the caller has to look for itself: the recheck is set to the poll
    // interval, or kept if it is already shorter.
    if (!monitor_) {
        recheck = std::min(recheck.value_or(kStackPollInterval), kStackPollInterval);
    }
    const auto started = steady_clock::now();
    const std::optional<steady_clock::time_point> recheckAt =
        recheck ? std::optional(started + *recheck) : std::nullopt;
    const auto left = [](steady_clock::time_point end) {
        // Rounding up keeps 0.3 ms from becoming a zero timeout that spins until the end is
        // reached. The floor of 0 matters because a negative timeout would wait without limit.
        return std::max(milliseconds(0),
                        std::chrono::ceil<milliseconds>(end - steady_clock::now()));
    };
    // The first event that tells of a device coming or going.
    for (;;) {
        if (stopped_) {
            return StackChange::Stopped;
        }
        const auto now = steady_clock::now();
        // Tested before the recheck, so the deadline wins when both have passed.
        if (deadline && now >= *deadline) {
            return StackChange::TimedOut;
        }
        if (recheckAt && now >= *recheckAt) {
            // Changed here only means that it is time to look again; nothing need have happened.
            return StackChange::Changed;
        }
        milliseconds timeout(-1);
        if (deadline) {
            timeout = left(*deadline);
        }
        if (recheckAt) {
            // -1 still stands for no limit, so it must not enter the min, which would pick it over
            // any real time.
            timeout = timeout.count() < 0 ? left(*recheckAt) : std::min(timeout, left(*recheckAt));
        }
        const Ready ready = waitReady(timeout);
        if (ready == Ready::Stop) {
            return StackChange::Stopped;
        }
        if (ready == Ready::Events && tookDeviceEvents()) {
            break;
        }
    }
    // The rest of the burst: quiet for the settle delay, within the longest
    // settle and the deadline.
    const auto burst = steady_clock::now();
    for (;;) {
        // Each wakeup starts the quiet delay afresh, so steady events could hold this loop
        // forever; the bound counted from the start of the burst ends it.
        milliseconds timeout = std::min(kHotplugSettleDelay, left(burst + kHotplugLongestSettle));
        if (deadline) {
            timeout = std::min(timeout, left(*deadline));
        }
        // Out of settling time or at the deadline: the change already seen is still reported as
        // Changed, not as TimedOut.
        if (timeout.count() <= 0) {
            break;
        }
        const Ready ready = waitReady(timeout);
        if (ready == Ready::Stop) {
            return StackChange::Stopped;
        }
        if (ready == Ready::Timeout) {
            break;
        }
        (void)tookDeviceEvents();
    }
    return StackChange::Changed;
}

// ---- --wait -------------------------------------------------------------------

bool waitForSelection(const BackendChoice& choice, CommandStreams streams, const char* command,
                      const DeviceSelector& selector, SelectionScope scope, milliseconds limit) {
    // The monitor is opened before the first look, so that a device that
    // comes between the two is not missed.
    StackWatcher watcher(choice, -1);
    const auto deadline = steady_clock::now() + limit;
    for (;;) {
        UsbStackChoice chosen = chooseStack(choice);
        if (!chosen.backend) {
            return true;  // the command says why it cannot read the stack
        }
        bool present = false;
        bool readable = false;
        std::string missing;
        {
            // Each round builds a new topology on a newly chosen stack, so nothing from an earlier
            // look is carried over.
            UsbTopology topology(chosen.backend);
            topology.enumerate();
            std::vector<SelectedNode> nodes = selectNodes(topology, selector, scope);
            // A bus is not what a rig waits for: a root hub or controller
            // counts only when its port path was asked for.
            if (!selector.portPath) {
                std::erase_if(nodes, [](const SelectedNode& n) {
                    return n.entry.kind == NodeKind::RootHub ||
                           n.entry.kind == NodeKind::HostController;
                });
            }
            present = !nodes.empty();
            // The test of present is needed because all_of is true for an empty range.
            readable =
                present && std::all_of(nodes.begin(), nodes.end(), [&](const SelectedNode& n) {
                    return nodeReadable(topology, n);
                });
            if (!present) {
                // Composed here because noMatchMessage needs the topology, which ends with this
                // block.
                missing = selector.choosesEverything() ? "no USB device is attached"
                                                       : noMatchMessage(topology, selector);
            }
        }
        if (readable || choice.kind != BackendChoice::Kind::Live) {
            return true;  // a simulated stack never changes: the command says what is missing
        }
        const bool everything = selector.choosesEverything();
        // Checked after the look, so even a limit of 0 gets one look, and a device that arrives
        // during the last wait is still found.
        if (steady_clock::now() >= deadline) {
            const std::string attached =
                everything ? "a USB device is attached"
                           : "what " + describeSelector(selector) + " chooses is attached";
            streams.err << "kavrolen-cli: " << command << ": "
                        << (present ? attached + ", but its descriptors could not be read"
                                    : missing)
                        << ", after waiting " << waitText(limit) << "\n";
            return false;
        }
        // A device that is there but cannot be read yet may become readable
        // without an event of its own (udev setting its permissions).
        const StackChange change = watcher.waitForChange(
            deadline, present ? std::optional(kStackPollInterval) : std::nullopt);
        if (change == StackChange::Stopped) {
            streams.err << "kavrolen-cli: " << command << ": interrupted while waiting for "
                        << (everything ? std::string("a USB device") : describeSelector(selector))
                        << "\n";
            return false;
        }
        // Changed, or the time ran out: one more look, which the deadline ends.
    }
}

}  // namespace kavrolen::cli
