// SPDX-License-Identifier: Apache-2.0
// A UsbStackModel that passes every question on to another model and keeps
// each answer, so that what a run of the program asked of a USB stack can be
// written as a fixture of the simulated stack (a capture).
//
// The record is turned into a SimulatedStack: host controllers with their
// paths, driver keys and descriptions, hubs with their names, port counts and
// hub descriptors, the port states of the connection information, and every
// GET_DESCRIPTOR request as an exact answer keyed by wValue, wIndex and
// wLength. Failed requests become the matching `...Error` members (a request
// that never completed becomes a time-out). Replaying the same questions
// against the simulated stack gives the same answers, so the program's
// reports of the capture equal those of the recorded stack.
//
// When a question was asked more than once, the last answer is kept: the
// reports are built after the enumeration, so the stack is captured as the
// reports saw it. Questions that were never asked keep the simulated stack's
// defaults.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "usb/seam/hub_driver_backend.h"
#include "usb/sim/simulated_stack.h"

namespace kavrolen::sim {

// One recorded answer: the result code and, when it is 0, the value. (At
// namespace scope: clang 14 cannot compile a nested class template with
// default member initializers used inside its enclosing class.)
template <typename T>
struct RecordedAnswer {
    WnResult result = 0;
    T value{};
};

class RecordingUsbStackModel : public UsbStackModel {
public:
    explicit RecordingUsbStackModel(std::shared_ptr<UsbStackModel> inner);

    WnResult hostControllerPaths(std::vector<std::u16string>& paths) override;
    WnResult openNode(std::u16string_view path, ModelNode& node) override;
    WnResult hcdDriverKeyName(const ModelNode& controller, std::u16string& key) override;
    WnResult rootHubName(const ModelNode& controller, std::u16string& name) override;
    WnResult hubInformation(const ModelNode& hub, HubInformation& info) override;
    WnResult connectionInformation(const ModelNode& hub, std::uint32_t port,
                                   PortConnection& connection) override;
    WnResult connectionName(const ModelNode& hub, std::uint32_t port,
                            std::u16string& name) override;
    WnResult connectionDriverKeyName(const ModelNode& hub, std::uint32_t port,
                                     std::u16string& key) override;
    WnResult getDescriptor(const ModelNode& hub, std::uint32_t port, std::uint16_t wValue,
                           std::uint16_t wIndex, std::uint16_t wLength,
                           std::vector<std::uint8_t>& data) override;
    WnResult findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                              std::u16string& description) override;
    std::chrono::milliseconds requestTimeout() const override;
    WnResult nodeIdentity(const ModelNode& node, std::uint32_t port, IdentityParts parts,
                          NodeIdentity& identity) override;

    // The stack that answers every recorded question as it was answered.
    SimulatedStack recordedStack() const;

private:
    template <typename T>
    using Answer = RecordedAnswer<T>;
    using Text = Answer<std::u16string>;
    using DescriptorKey = std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>;

    struct PortRecord {
        std::optional<Answer<PortConnection>> connection;
        std::optional<Text> name;
        std::optional<Text> driverKey;
        std::map<DescriptorKey, Answer<std::vector<std::uint8_t>>> descriptors;
        std::optional<Answer<NodeIdentity>> identity;
    };
    // Everything asked of one opened node; controllers and hubs alike are
    // filed under the path they were opened by.
    struct NodeRecord {
        std::optional<Text> driverKey;    // controller
        std::optional<Text> rootHubName;  // controller
        std::optional<Answer<HubInformation>> information;
        std::map<std::uint32_t, PortRecord> ports;
        std::optional<Answer<NodeIdentity>> identity;  // of the node itself
    };

    // The record of an opened node, or null for a node no open gave.
    NodeRecord* recordOf(const ModelNode& node);
    PortRecord* portRecordOf(const ModelNode& hub, std::uint32_t port);

    Hub hubFrom(const std::optional<Text>& name, std::vector<std::u16string>& namesInUse) const;
    Port portFrom(const PortRecord& record, std::vector<std::u16string>& namesInUse) const;
    Device deviceFrom(const PortRecord& record) const;
    std::u16string descriptionOf(const std::optional<Text>& driverKey) const;

    std::shared_ptr<UsbStackModel> inner_;
    mutable std::mutex mutex_;
    std::optional<Answer<std::vector<std::u16string>>> controllerPaths_;
    std::map<std::u16string, WnResult, std::less<>> opens_;
    std::map<std::pair<ModelNode::Kind, std::uint64_t>, std::u16string> pathOfNode_;
    std::map<std::u16string, NodeRecord, std::less<>> nodes_;
    std::map<std::u16string, Text, std::less<>> descriptions_;
};

}  // namespace kavrolen::sim
