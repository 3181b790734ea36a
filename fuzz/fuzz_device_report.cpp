// SPDX-License-Identifier: Apache-2.0
// Enumerates a USB stack whose every answer comes from the fuzz input and
// builds the report of every device found: the request wrappers, the
// enumeration, the snapshot collection, the string scan and the report all see
// hostile replies (error codes, requests that never complete, odd structure
// and descriptor bytes, names of any length).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "usb/seam/hub_driver_backend.h"
#include "usb/usb_topology.h"

namespace {

using namespace kavrolen;

class FuzzInput {
public:
    FuzzInput(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool exhausted() const { return position_ >= size_; }
    std::uint8_t byte() { return position_ < size_ ? data_[position_++] : 0; }
    std::uint16_t word() { return static_cast<std::uint16_t>(byte() | (byte() << 8)); }
    std::vector<std::uint8_t> bytes(std::size_t n) {
        n = std::min(n, size_ - std::min(size_, position_));
        std::vector<std::uint8_t> out(data_ + position_, data_ + position_ + n);
        position_ += n;
        return out;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
};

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    auto model = std::make_shared<FuzzedStackModel>(in);
    ScopedPlatformBackend backend(std::make_shared<HubDriverBackend>(model));
    UsbTopology topology;
    topology.enumerate();
    std::vector<std::u16string> labels;
    topology.listDeviceLabels(labels);
    for (std::size_t i = 0; i < topology.devices().size(); ++i) {
        std::u16string report;
        topology.buildDeviceReport(i, report);
        std::u16string label;
        topology.deviceLabelAt(i, label);
    }
    return 0;
}
