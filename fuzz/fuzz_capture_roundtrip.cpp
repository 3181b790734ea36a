// SPDX-License-Identifier: Apache-2.0
// `capture` as a round trip: a USB stack the Linux backend could produce (a
// generated sysfs tree and usbfs answers, see support/fake_sysfs.h) is read
// through the recording model as the capture command reads it, written as a
// fixture and read back; the simulated stack must give the same device list
// and the same reports, byte for byte, built all together and each on its
// own. Any difference is a finding (the first one is printed).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "base/utf_text.h"
#include "support/fake_sysfs.h"
#include "usb/linux/linux_usb_stack_model.h"
#include "usb/seam/hub_driver_backend.h"
#include "usb/sim/recording_stack_model.h"
#include "usb/sim/simulated_stack.h"
#include "usb/usb_topology.h"

namespace {

using namespace kavrolen;

struct Reading {
    std::vector<std::u16string> labels;
    std::vector<std::u16string> reports;  // every device's, as 'report all' builds them
};

Reading read(std::shared_ptr<UsbStackModel> model) {
    const std::shared_ptr<PlatformBackend> backend =
        std::make_shared<HubDriverBackend>(std::move(model));
    UsbTopology topology{backend};
    topology.enumerate();
    Reading reading;
    topology.listDeviceLabels(reading.labels);
    for (std::size_t i = 0; i < topology.devices().size(); ++i) {
        std::u16string report;
        topology.buildDeviceReport(i, report);
        reading.reports.push_back(std::move(report));
    }
    return reading;
}

// The report of device `index` alone, on a fresh topology.
std::u16string reportAlone(std::shared_ptr<UsbStackModel> model, std::size_t index) {
    const std::shared_ptr<PlatformBackend> backend =
        std::make_shared<HubDriverBackend>(std::move(model));
    UsbTopology topology{backend};
    topology.enumerate();
    std::u16string report;
    topology.buildDeviceReport(index, report);
    return report;
}

[[noreturn]] void differ(const char* what, std::size_t index, const std::u16string& live,
                         const std::u16string& replayed) {
    std::size_t at = 0;
    while (at < live.size() && at < replayed.size() && live[at] == replayed[at]) {
        ++at;
    }
    const std::size_t from = at < 200 ? 0 : at - 200;
    std::fprintf(stderr, "%s %zu differs at unit %zu:\n--- live\n%s\n--- replayed\n%s\n", what,
                 index, at, utf16ToUtf8(live.substr(from, 400)).c_str(),
                 utf16ToUtf8(replayed.substr(from, 400)).c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::FakeSysfs tree;
    fuzz::FuzzInput in(data, size);
    tree.build(in);
    auto model = std::make_shared<LinuxUsbStackModel>(tree.sysRoot(), tree.devRoot(),
                                                      std::make_shared<fuzz::FuzzUsbfs>(in),
                                                      std::make_shared<fuzz::FuzzHardwareNames>());
    auto recorder = std::make_shared<sim::RecordingUsbStackModel>(model);
    const Reading live = read(recorder);

    const std::string fixture = sim::writeFixture(recorder->recordedStack());
    sim::FixtureLoad load = sim::parseFixture(fixture, "capture.json");
    if (!load) {
        std::fprintf(stderr, "the capture does not read back: %s\n", load.error.c_str());
        std::abort();
    }
    load.stack->requestTimeout = std::chrono::milliseconds(0);
    auto replay = std::make_shared<sim::SimulatedUsbStack>(std::move(*load.stack));
    const Reading replayed = read(replay);
    if (live.labels != replayed.labels) {
        differ("the device list", 0, u"", u"");
    }
    for (std::size_t i = 0; i < live.reports.size(); ++i) {
        if (live.reports[i] != replayed.reports[i]) {
            differ("report", i + 1, live.reports[i], replayed.reports[i]);
        }
    }
    // A report on its own asks nothing that the capture lacks (the last
    // device's: the one whose scan state differs most from a fresh one).
    if (!live.reports.empty()) {
        const std::size_t i = live.reports.size() - 1;
        const std::u16string alone = reportAlone(replay, i);
        const std::u16string liveAlone = reportAlone(model, i);
        if (alone != liveAlone) {
            differ("report on its own", i + 1, liveAlone, alone);
        }
    }
    return 0;
}
