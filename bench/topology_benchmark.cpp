// SPDX-License-Identifier: Apache-2.0
// Time to enumerate a full USB tree and to build the report of every device.
//
// The tree is built in code: one host controller whose root hub has four
// ports, a hub with four ports on each, and a hub with eight ports on each of
// those: 128 ports two hubs deep, 127 of them holding a device. Every device
// has three strings in two languages and a configuration with an interface
// association, an interface and two endpoints; every other device runs at
// high speed with a device qualifier and an other speed configuration. Every
// request goes through the seam (WnDevice and the hub-driver backend).
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "usb/seam/hub_driver_backend.h"
#include "usb/usb_topology.h"

namespace kavrolen {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kDevices = 127;

Bytes stringDescriptor(std::u16string_view text) {
    Bytes bytes = {static_cast<std::uint8_t>(2 + 2 * text.size()), 0x03};
    for (char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

Bytes configurationSet(std::uint8_t type, std::uint16_t packetSize) {
    const auto low = static_cast<std::uint8_t>(packetSize & 0xFF);
    const auto high = static_cast<std::uint8_t>(packetSize >> 8);
    return {0x09, type, 0x28, 0x00, 0x01, 0x01, 0x04, 0xA0, 0xFA,  // configuration
            0x08, 0x0B, 0x00, 0x01, 0xFF, 0x00, 0x00, 0x05,        // interface association
            0x09, 0x04, 0x00, 0x00, 0x02, 0xFF, 0x00, 0x00, 0x05,  // interface
            0x07, 0x05, 0x81, 0x02, low,  high, 0x00,              // bulk IN
            0x07, 0x05, 0x02, 0x02, low,  high, 0x00};             // bulk OUT
}

class TreeModel : public UsbStackModel {
public:
    TreeModel() {
        hubs_.push_back({});  // the root hub
        int device = 0;
        for (int i = 0; i < 4; ++i) {
            const int middle = addHub(0);
            for (int j = 0; j < 4; ++j) {
                const int leaf = addHub(middle);
                for (int port = 1; port <= 8; ++port) {
                    Port& p = hubs_[static_cast<std::size_t>(leaf)].ports.emplace_back();
                    if (device < kDevices) {
                        fillDevice(p, device++);
                    }
                }
            }
        }
    }

    WnResult hostControllerPaths(std::vector<std::u16string>& paths) override {
        paths = {u"hc0"};
        return 0;
    }
    WnResult openNode(std::u16string_view path, ModelNode& node) override {
        if (path == u"hc0") {
            node = {ModelNode::Kind::HostController, 0};
            return 0;
        }
        const std::u16string_view prefix = u"\\\\.\\hub";
        if (path.substr(0, prefix.size()) != prefix) {
            return wn_error::kFileNotFound;
        }
        std::uint64_t id = 0;
        for (char16_t c : path.substr(prefix.size())) {
            id = id * 10 + static_cast<std::uint64_t>(c - u'0');
        }
        node = {ModelNode::Kind::Hub, id};
        return id < hubs_.size() ? 0 : wn_error::kFileNotFound;
    }
    WnResult hcdDriverKeyName(const ModelNode&, std::u16string& key) override {
        key = u"controller";
        return 0;
    }
    WnResult rootHubName(const ModelNode&, std::u16string& name) override {
        name = u"hub0";
        return 0;
    }
    WnResult hubInformation(const ModelNode& hub, HubInformation& info) override {
        info.numberOfPorts = static_cast<std::uint8_t>(hubs_[hub.id].ports.size());
        return 0;
    }
    WnResult connectionInformation(const ModelNode& hub, std::uint32_t port,
                                   PortConnection& connection) override {
        connection = port_(hub, port).connection;
        return 0;
    }
    WnResult connectionName(const ModelNode& hub, std::uint32_t port,
                            std::u16string& name) override {
        name = u"hub";
        for (char c : std::to_string(port_(hub, port).hub)) {
            name.push_back(static_cast<char16_t>(c));
        }
        return 0;
    }
    WnResult connectionDriverKeyName(const ModelNode&, std::uint32_t,
                                     std::u16string& key) override {
        key = u"hub key";
        return 0;
    }
    WnResult getDescriptor(const ModelNode& hub, std::uint32_t port, std::uint16_t wValue,
                           std::uint16_t wIndex, std::uint16_t,
                           std::vector<std::uint8_t>& data) override {
        const auto& descriptors = port_(hub, port).descriptors;
        const auto found = descriptors.find({wValue, wIndex});
        if (found == descriptors.end()) {
            return wn_error::kGenFailure;
        }
        data = found->second;
        return 0;
    }
    WnResult findDeviceDescriptionByDriverKey(std::u16string_view key,
                                              std::u16string& description) override {
        description = key == u"controller" ? u"Benchmark host controller" : u"Benchmark hub";
        return 0;
    }

private:
    struct Port {
        PortConnection connection;
        int hub = -1;
        std::map<std::pair<std::uint16_t, std::uint16_t>, Bytes> descriptors;
    };
    struct Hub {
        std::vector<Port> ports;
    };

    Port& port_(const ModelNode& hub, std::uint32_t port) { return hubs_[hub.id].ports[port - 1]; }

    // A hub without ports yet, on the next port of `parent`.
    int addHub(int parent) {
        const int id = static_cast<int>(hubs_.size());
        hubs_.push_back({});
        Port& p = hubs_[static_cast<std::size_t>(parent)].ports.emplace_back();
        p.connection.connectionStatus = 1;
        p.connection.deviceIsHub = true;
        p.hub = id;
        return id;
    }

    void fillDevice(Port& p, int number) {
        const bool high = number % 2 == 0;
        p.connection.connectionStatus = 1;
        p.connection.speed = high ? 2 : 1;
        p.connection.deviceAddress = static_cast<std::uint16_t>(number + 1);
        p.connection.currentConfigurationValue = 1;
        p.connection.numberOfOpenPipes = 2;
        p.connection.deviceDescriptor = {0x12,
                                         0x01,
                                         0x00,
                                         0x02,
                                         0xEF,
                                         0x02,
                                         0x01,
                                         0x40,
                                         0x34,
                                         0x12,
                                         static_cast<std::uint8_t>(number),
                                         0x56,
                                         0x00,
                                         0x01,
                                         0x01,
                                         0x02,
                                         0x03,
                                         0x01};
        auto& d = p.descriptors;
        d[{0x0300, 0}] = {0x06, 0x03, 0x09, 0x04, 0x07, 0x04};
        for (std::uint16_t language : {0x0409, 0x0407}) {
            d[{0x0301, language}] = stringDescriptor(u"Benchmark maker");
            d[{0x0302, language}] = stringDescriptor(u"Benchmark device");
            d[{0x0303, language}] = stringDescriptor(u"0123456789");
            d[{0x0304, language}] = stringDescriptor(u"Default configuration");
            d[{0x0305, language}] = stringDescriptor(u"Vendor function");
        }
        d[{0x0200, 0}] = configurationSet(0x02, high ? 512 : 64);
        if (high) {
            d[{0x0600, 0}] = {0x0A, 0x06, 0x00, 0x02, 0xEF, 0x02, 0x01, 0x40, 0x01, 0x00};
            d[{0x0700, 0}] = configurationSet(0x07, 64);
        }
    }

    std::vector<Hub> hubs_;
};

struct BenchmarkStack {
    std::shared_ptr<TreeModel> model = std::make_shared<TreeModel>();
    const std::shared_ptr<PlatformBackend> backend = std::make_shared<HubDriverBackend>(model);
};

void BM_Enumerate(benchmark::State& state) {
    BenchmarkStack stack;
    UsbTopology topology{stack.backend};
    for (auto _ : state) {
        topology.clear();
        topology.enumerate();
        benchmark::DoNotOptimize(topology.devices().data());
    }
    if (topology.devices().size() != static_cast<std::size_t>(kDevices)) {
        state.SkipWithError("the tree did not enumerate completely");
    }
    state.counters["per_device"] = benchmark::Counter(
        kDevices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Enumerate)->Unit(benchmark::kMillisecond);

void BM_BuildEveryReport(benchmark::State& state) {
    BenchmarkStack stack;
    UsbTopology topology{stack.backend};
    topology.enumerate();
    std::size_t characters = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < topology.devices().size(); ++i) {
            std::u16string report;
            if (topology.buildDeviceReport(i, report) != 0) {
                state.SkipWithError("a report failed");
                return;
            }
            characters += report.size();
        }
    }
    state.counters["per_device"] = benchmark::Counter(
        kDevices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["chars_per_report"] =
        static_cast<double>(characters) / (static_cast<double>(state.iterations()) * kDevices);
}
BENCHMARK(BM_BuildEveryReport)->Unit(benchmark::kMillisecond);

void BM_EnumerateAndBuildEveryReport(benchmark::State& state) {
    BenchmarkStack stack;
    UsbTopology topology{stack.backend};
    for (auto _ : state) {
        topology.clear();
        topology.enumerate();
        for (std::size_t i = 0; i < topology.devices().size(); ++i) {
            std::u16string report;
            topology.buildDeviceReport(i, report);
            benchmark::DoNotOptimize(report.data());
        }
    }
    state.counters["per_device"] = benchmark::Counter(
        kDevices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_EnumerateAndBuildEveryReport)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kavrolen
