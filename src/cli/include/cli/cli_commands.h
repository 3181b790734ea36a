// SPDX-License-Identifier: Apache-2.0
// The commands of kavrolen-cli. Each takes its own arguments (after the
// command word) and the streams to use, and returns the process exit code:
// 0 for success, 1 for an input or device error, 2 for a usage error (and,
// for check, 3 when errors were found).
#pragma once

#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "usb/seam/hotplug_monitor.h"

namespace kavrolen::cli {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitFindings = 3;

// Which USB stack the device commands read.
struct BackendChoice {
    enum class Kind { Live, Demo, SimulatedFile };
    Kind kind = Kind::Live;
    std::string fixturePath;  // for SimulatedFile
    // Where the live backend finds sysfs and the device nodes; the tests point
    // them at fake trees.
    std::string sysRoot = "/sys";
    std::string devRoot = "/dev";
    // Opens the platform's word of devices coming and going, for watch and
    // --wait on the live stack; null (or a null monitor, with the reason in
    // its argument) where there is none, and the stack is then read again at
    // a fixed interval instead.
    std::function<std::unique_ptr<HotplugMonitor>(std::string& error)> openMonitor = {};
};

struct CommandStreams {
    std::istream& in;
    std::ostream& out;
    std::ostream& err;
};

using Arguments = std::vector<std::string>;

// The usage error of an option that takes one value given a second time
// ("-o is given twice"): every single-valued option of every command refuses
// a repetition rather than take one of the two.
inline std::string givenTwice(const std::string& option) {
    return option + " is given twice";
}

// decode [--single] [--lf] [--hex|--binary] [FILE|-]
int runDecode(const Arguments& args, CommandStreams streams);

// list [--hubs] [--json] [--wait[=SECONDS]] [SELECTOR]
int runList(const BackendChoice& backend, const Arguments& args, CommandStreams streams);

// tree [-v] [--json] [SELECTOR]
int runTree(const BackendChoice& backend, const Arguments& args, CommandStreams streams);

// report SELECTOR [-o FILE | --lf | --crlf | --json] [--extended] [--wait[=SECONDS]]
int runReport(const BackendChoice& backend, const Arguments& args, CommandStreams streams);

// capture FILE [SELECTOR]: writes the stack, with every answer the list and the reports
// get from it, as a fixture for --simulate.
int runCapture(const BackendChoice& backend, const Arguments& args, CommandStreams streams);

// watch [--hubs] [--json] [--existing] [SELECTOR]: one line per device that
// comes or goes, until interrupted.
int runWatch(const BackendChoice& backend, const Arguments& args, CommandStreams streams);

// check SELECTOR [--hubs] [--json] [--strict] [--wait[=SECONDS]]: the devices and hubs report chooses
// check --decode FILE|- [--speed SPEED] [--hex|--binary] [--json] [--strict]
int runCheck(const BackendChoice& backend, const Arguments& args, CommandStreams streams);

// diff --decode FILE1 FILE2 | SELECTOR1 SELECTOR2 | --capture CAPTURE1 CAPTURE2 [SELECTOR]
// [--json]: two descriptor sets compared field by field; exits as diff(1) does
// (0 the same, 1 different, 2 trouble).
int runDiff(const BackendChoice& backend, const Arguments& args, CommandStreams streams);

}  // namespace kavrolen::cli
