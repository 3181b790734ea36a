// SPDX-License-Identifier: Apache-2.0
// A UsbStackModel that passes every question on to another model and hides
// the serial numbers in its answers (--mask-serials), for reports, lists and
// captures that must not carry them.
//
// A string descriptor that a device's iSerialNumber names is answered with
// its bLength and type unchanged and every unit of bString replaced by 'X',
// in every language. Everything made from the answers (labels, the report's
// string rows and string section, JSON, a capture, which records the masked
// answers and so replays to the masked text) shows the masked string; the
// length stays, so the descriptor reads as the device sent it.
//
// Typical use:
//   auto masking = std::make_shared<SerialMaskingStackModel>(model);
//   UsbTopology topology(std::make_shared<HubDriverBackend>(masking));
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "usb/seam/hub_driver_backend.h"

namespace kavrolen {

// Replaces bString of a string descriptor (from byte 2 up to bLength, within
// `data`) with 'X' in UTF-16LE; an odd last byte becomes 0.
void maskStringDescriptor(std::vector<std::uint8_t>& data);

class SerialMaskingStackModel : public UsbStackModel {
public:
    explicit SerialMaskingStackModel(std::shared_ptr<UsbStackModel> inner);

    // While on, answers pass unmasked: for the selector that chooses a
    // device by its serial number, before anything is written.
    void setPassThrough(bool on) { passThrough_ = on; }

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
    // A string request whose index is the iSerialNumber of the device on the
    // port (asked of the inner model's connection information) is masked;
    // every string is, on a port whose connection information fails.
    WnResult getDescriptor(const ModelNode& hub, std::uint32_t port, std::uint16_t wValue,
                           std::uint16_t wIndex, std::uint16_t wLength,
                           std::vector<std::uint8_t>& data) override;
    WnResult findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                              std::u16string& description) override;
    std::chrono::milliseconds requestTimeout() const override;
    WnResult nodeIdentity(const ModelNode& node, std::uint32_t port, IdentityParts parts,
                          NodeIdentity& identity) override;

private:
    std::shared_ptr<UsbStackModel> inner_;
    std::atomic<bool> passThrough_{false};
};

}  // namespace kavrolen
