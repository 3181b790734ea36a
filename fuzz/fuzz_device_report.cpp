// SPDX-License-Identifier: Apache-2.0
// Enumerates a USB stack made from the fuzz input and builds the report of
// every device found, in one of two ways the first byte chooses:
//
// - 'D': described devices. The input lists devices (a device descriptor, a
//   configuration set, the pipes of the connection information) plugged into
//   one root hub, each answering every request consistently: its descriptors,
//   every string in two languages, stalls for the rest. Seeded with real
//   descriptor sets, this reaches the class decoders and the class-specific
//   strings of the string scan (iTerminal, iChannelNames, iMACAddress...);
//   a HID interface's report descriptor is the rest of its configuration set.
// - anything else: every answer comes from the input as it is asked for: the
//   request wrappers, the enumeration, the snapshot collection, the string
//   scan and the report (the extended one for inputs of odd length) all see
//   hostile replies (error codes, requests that never complete, odd structure
//   and descriptor bytes, names of any length).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "support/fuzz_input.h"
#include "usb/seam/hub_driver_backend.h"
#include "usb/usb_topology.h"

namespace {

using namespace kavrolen;

using fuzz::FuzzInput;

// Limits that keep one input's work small; the shape below them is the
// input's.
constexpr int kMaxControllers = 3;
constexpr int kMaxHubs = 12;
constexpr int kMaxDepth = 6;

class FuzzedStackModel : public UsbStackModel {
public:
    explicit FuzzedStackModel(FuzzInput& in) : in_(in) {}

    WnResult hostControllerPaths(std::vector<std::u16string>& paths) override {
        const WnResult r = outcome();
        if (r != 0) {
            return r;
        }
        const int count = in_.byte() % (kMaxControllers + 1);
        for (int i = 0; i < count; ++i) {
            paths.push_back(u"hc" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
        }
        return 0;
    }
    WnResult openNode(std::u16string_view path, ModelNode& node) override {
        const WnResult r = outcome();
        if (r != 0) {
            return r;
        }
        if (path.size() == 3 && path.substr(0, 2) == u"hc") {
            node = {ModelNode::Kind::HostController, static_cast<std::uint64_t>(path[2] - u'0')};
            return 0;
        }
        for (std::size_t i = 0; i < hubNames_.size(); ++i) {
            if (path == u"\\\\.\\" + hubNames_[i]) {
                node = {ModelNode::Kind::Hub, i};
                return 0;
            }
        }
        return wn_error::kFileNotFound;
    }
    WnResult hcdDriverKeyName(const ModelNode&, std::u16string& key) override { return text(key); }
    WnResult rootHubName(const ModelNode&, std::u16string& name) override {
        return newHub(0, name);
    }
    WnResult hubInformation(const ModelNode&, HubInformation& info) override {
        const WnResult r = outcome();
        if (r != 0) {
            return r;
        }
        info.numberOfPorts = in_.byte() % 8;
        if ((in_.byte() & 0x80) != 0) {
            info.hubDescriptor = in_.bytes(in_.byte() % 80);
        }
        return 0;
    }
    WnResult connectionInformation(const ModelNode& hub, std::uint32_t,
                                   PortConnection& c) override {
        const WnResult r = outcome();
        if (r != 0) {
            return r;
        }
        c.connectionStatus = in_.byte() % 12;
        c.speed = in_.byte() % 5;
        c.deviceIsHub = (in_.byte() & 0x01) != 0 && depthOf(hub) + 1 < kMaxDepth;
        const auto descriptor = in_.bytes(18);
        std::copy(descriptor.begin(), descriptor.end(), c.deviceDescriptor.begin());
        c.deviceAddress = in_.word();
        c.currentConfigurationValue = in_.byte();
        c.numberOfOpenPipes = in_.byte();
        // The pipe list: up to 31 endpoint descriptors of 7 bytes, one more
        // than the structure holds.
        for (int n = in_.byte() % 32; n > 0 && !in_.exhausted(); --n) {
            std::array<std::uint8_t, 7> pipe{};
            const auto bytes = in_.bytes(7);
            std::copy(bytes.begin(), bytes.end(), pipe.begin());
            c.pipes.push_back(pipe);
        }
        return 0;
    }
    WnResult connectionName(const ModelNode& hub, std::uint32_t, std::u16string& name) override {
        return newHub(depthOf(hub) + 1, name);
    }
    WnResult connectionDriverKeyName(const ModelNode&, std::uint32_t,
                                     std::u16string& key) override {
        return text(key);
    }
    WnResult getDescriptor(const ModelNode&, std::uint32_t, std::uint16_t, std::uint16_t,
                           std::uint16_t wLength, std::vector<std::uint8_t>& data) override {
        const WnResult r = outcome();
        if (r != 0) {
            return r;
        }
        const std::uint16_t length = in_.word();
        data = in_.bytes(std::min<std::size_t>(length, wLength));
        return 0;
    }
    WnResult findDeviceDescriptionByDriverKey(std::u16string_view,
                                              std::u16string& description) override {
        return text(description);
    }
    std::chrono::milliseconds requestTimeout() const override {
        return std::chrono::milliseconds(0);
    }

private:
    // Success, or one of the codes a stack gives, or a request that never
    // completes; a used-up input fails every request.
    WnResult outcome() {
        if (in_.exhausted()) {
            return wn_error::kGenFailure;
        }
        const std::uint8_t b = in_.byte();
        if (b < 0xD0) {
            return 0;
        }
        static constexpr WnResult kCodes[] = {
            wn_error::kInvalidFunction, wn_error::kFileNotFound, wn_error::kAccessDenied,
            wn_error::kBadLength,       wn_error::kGenFailure,   wn_error::kNotSupported,
            wn_error::kDevNotExist,     wn_error::kNoData,       wn_error::kDeviceNotConnected,
            wn_error::kTimeout,         kRequestNeverCompletes,  0x8000FFFFu,
        };
        return kCodes[b % (sizeof kCodes / sizeof kCodes[0])];
    }
    // A name or description of any length, with any units in it.
    WnResult text(std::u16string& out) {
        const WnResult r = outcome();
        if (r != 0) {
            return r;
        }
        const std::size_t units = in_.byte() % 2 == 0 ? in_.byte() % 16 : in_.word() % 1500;
        for (std::size_t i = 0; i < units && !in_.exhausted(); ++i) {
            out.push_back(static_cast<char16_t>(in_.word()));
        }
        return 0;
    }
    WnResult newHub(int depth, std::u16string& name) {
        const WnResult r = outcome();
        if (r != 0) {
            return r;
        }
        if (static_cast<int>(hubNames_.size()) >= kMaxHubs) {
            return wn_error::kGenFailure;
        }
        name = u"hub" + std::u16string(1, static_cast<char16_t>(u'A' + hubNames_.size()));
        hubNames_.push_back(name);
        depths_.push_back(depth);
        return 0;
    }
    int depthOf(const ModelNode& hub) const {
        return hub.id < depths_.size() ? depths_[hub.id] : kMaxDepth;
    }

    FuzzInput& in_;
    std::vector<std::u16string> hubNames_;
    std::vector<int> depths_;
};

// One device of the described stack.
struct DescribedDevice {
    std::uint8_t flags = 0;  // bit 0 high speed, bit 1 has a qualifier, bit 2 has a BOS
    std::array<std::uint8_t, 18> deviceDescriptor{};
    std::vector<std::uint8_t> configuration;
    std::vector<std::array<std::uint8_t, 7>> pipes;
    std::vector<std::uint8_t> bos;
};

// Devices on the ports of one root hub, read from the input after its 'D':
// per device a flags byte, the 18-byte device descriptor, a 16-bit length and
// that many bytes of configuration set, a pipe count and 7 bytes per pipe;
// with flag bit 2, a 16-bit length and that many bytes of BOS set (which the
// extended report asks for when bcdUSB is 0x0201 or above).
class DescribedStackModel : public UsbStackModel {
public:
    explicit DescribedStackModel(FuzzInput& in) {
        while (!in.exhausted() && devices_.size() < 8) {
            DescribedDevice d;
            d.flags = in.byte();
            const auto head = in.bytes(18);
            std::copy(head.begin(), head.end(), d.deviceDescriptor.begin());
            d.configuration = in.bytes(std::min<std::size_t>(in.word(), 4096));
            for (int n = std::min(in.byte(), std::uint8_t{30}); n > 0; --n) {
                std::array<std::uint8_t, 7> pipe{};
                const auto bytes = in.bytes(7);
                std::copy(bytes.begin(), bytes.end(), pipe.begin());
                d.pipes.push_back(pipe);
            }
            if ((d.flags & 4) != 0) {
                d.bos = in.bytes(std::min<std::size_t>(in.word(), 1024));
            }
            devices_.push_back(std::move(d));
        }
    }

    WnResult hostControllerPaths(std::vector<std::u16string>& paths) override {
        paths = {u"hc"};
        return 0;
    }
    WnResult openNode(std::u16string_view path, ModelNode& node) override {
        if (path == u"hc") {
            node = {ModelNode::Kind::HostController, 0};
            return 0;
        }
        if (path == u"\\\\.\\root") {
            node = {ModelNode::Kind::Hub, 0};
            return 0;
        }
        return wn_error::kFileNotFound;
    }
    WnResult hcdDriverKeyName(const ModelNode&, std::u16string& key) override {
        key = u"hc-key";
        return 0;
    }
    WnResult rootHubName(const ModelNode&, std::u16string& name) override {
        name = u"root";
        return 0;
    }
    WnResult hubInformation(const ModelNode&, HubInformation& info) override {
        info.numberOfPorts = static_cast<std::uint8_t>(devices_.size());
        return 0;
    }
    WnResult connectionInformation(const ModelNode&, std::uint32_t port,
                                   PortConnection& c) override {
        const DescribedDevice* d = at(port);
        if (d == nullptr) {
            return wn_error::kInvalidParameter;
        }
        c.connectionStatus = 1;
        c.speed = (d->flags & 1) ? 2 : 1;
        c.deviceDescriptor = d->deviceDescriptor;
        c.deviceAddress = static_cast<std::uint16_t>(port + 1);
        c.currentConfigurationValue = d->configuration.size() > 5 ? d->configuration[5] : 1;
        c.numberOfOpenPipes = static_cast<std::uint32_t>(d->pipes.size());
        c.pipes = d->pipes;
        return 0;
    }
    WnResult connectionName(const ModelNode&, std::uint32_t, std::u16string& name) override {
        name.clear();
        return 0;
    }
    WnResult connectionDriverKeyName(const ModelNode&, std::uint32_t port,
                                     std::u16string& key) override {
        key = u"device-key-" + std::u16string(1, static_cast<char16_t>(u'0' + port));
        return 0;
    }
    WnResult getDescriptor(const ModelNode&, std::uint32_t port, std::uint16_t wValue,
                           std::uint16_t wIndex, std::uint16_t wLength,
                           std::vector<std::uint8_t>& data) override {
        const DescribedDevice* d = at(port);
        if (d == nullptr) {
            return wn_error::kDeviceNotConnected;
        }
        std::vector<std::uint8_t> answer;
        const std::uint8_t index = wValue & 0xFF;
        switch (wValue >> 8) {
            case 0x01:
                answer.assign(d->deviceDescriptor.begin(), d->deviceDescriptor.end());
                break;
            case 0x02:
                if (index != 0) {
                    return wn_error::kGenFailure;
                }
                answer = d->configuration;
                break;
            case 0x03:
                if (index == 0) {
                    answer = {6, 0x03, 0x09, 0x04, 0x07, 0x04};
                } else if (wIndex == 0x0409 || wIndex == 0x0407) {
                    const std::string text =
                        (wIndex == 0x0409 ? "String " : "Zeichenkette ") + std::to_string(index);
                    answer = {static_cast<std::uint8_t>(2 + 2 * text.size()), 0x03};
                    for (char ch : text) {
                        answer.push_back(static_cast<std::uint8_t>(ch));
                        answer.push_back(0);
                    }
                } else {
                    return wn_error::kGenFailure;
                }
                break;
            case 0x06:
                if (!(d->flags & 2)) {
                    return wn_error::kGenFailure;
                }
                answer = {10,
                          0x06,
                          0x00,
                          0x02,
                          d->deviceDescriptor[4],
                          d->deviceDescriptor[5],
                          d->deviceDescriptor[6],
                          64,
                          1,
                          0};
                break;
            case 0x22:
                // A HID interface's report descriptor: the configuration's
                // bytes after its header, read as items.
                answer.assign(
                    d->configuration.begin() + std::min<std::size_t>(9, d->configuration.size()),
                    d->configuration.end());
                break;
            case 0x0F:
                if (!(d->flags & 4) || index != 0) {
                    return wn_error::kGenFailure;
                }
                answer = d->bos;
                break;
            default:
                return wn_error::kGenFailure;  // a stall
        }
        answer.resize(std::min<std::size_t>(answer.size(), wLength));
        data = std::move(answer);
        return 0;
    }
    WnResult findDeviceDescriptionByDriverKey(std::u16string_view,
                                              std::u16string& description) override {
        description = u"Described device";
        return 0;
    }
    std::chrono::milliseconds requestTimeout() const override {
        return std::chrono::milliseconds(0);
    }

private:
    const DescribedDevice* at(std::uint32_t port) const {
        return port >= 1 && port <= devices_.size() ? &devices_[port - 1] : nullptr;
    }

    std::vector<DescribedDevice> devices_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    std::shared_ptr<UsbStackModel> model;
    bool extended = false;
    if (size > 1 && data[0] == 'D') {
        in.byte();
        extended = (in.byte() & 1) != 0;
        model = std::make_shared<DescribedStackModel>(in);
    } else {
        // The extended report asks for more (BOS, hub and HID report
        // descriptors): every other input has it.
        extended = size % 2 == 1;
        model = std::make_shared<FuzzedStackModel>(in);
    }
    const std::shared_ptr<PlatformBackend> backend = std::make_shared<HubDriverBackend>(model);
    UsbTopology topology{backend};
    topology.setExtendedReport(extended);
    topology.enumerate();
    std::vector<std::u16string> labels;
    topology.listDeviceLabels(labels);
    for (std::size_t i = 0; i < topology.devices().size(); ++i) {
        std::u16string report;
        topology.buildDeviceReport(i, report);
        std::u16string label;
        topology.deviceLabelAt(i, label);
    }
    // The hubs' reports, labels and descriptions, as list, tree and report of
    // a hub's port path ask for them.
    for (std::size_t i = 0; i < topology.externalHubs().size(); ++i) {
        std::u16string report;
        DeviceSnapshot snapshot;
        topology.buildReport({UsbTopology::ReportTarget::Kind::ExternalHub, i}, report, snapshot);
        std::u16string label;
        topology.hubLabel(i, label);
        std::u16string description;
        topology.nodeDescription(NodeKind::ExternalHub, i, description);
    }
    return 0;
}
