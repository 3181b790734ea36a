// SPDX-License-Identifier: Apache-2.0
// Fake sysfs and usbfs for the Linux backend's tests: a sysfs tree laid out in
// a temporary folder the way the kernel lays it out (device folders nested
// below their controller, bus/usb/devices holding links to them), a usbfs
// that answers from a table, and a hardware database from a map.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "descriptor_bytes.h"
#include "usb/linux/hardware_names.h"
#include "usb/linux/usbfs_control.h"
#include "usb/seam/wn_device.h"
#include "usb_wire.h"

namespace kavrolen::test {

// Descriptor bytes.
std::vector<std::uint8_t> interfaceDescriptor(std::uint8_t number, std::uint8_t alternate,
                                              std::uint8_t endpoints, std::uint8_t interfaceClass,
                                              std::uint8_t iInterface);
std::vector<std::uint8_t> endpointDescriptor(std::uint8_t address, std::uint8_t attributes,
                                             std::uint16_t maxPacket);
// A configuration header with wTotalLength and bNumInterfaces worked out from
// `body` (interface descriptors with alternate setting 0 are counted).
std::vector<std::uint8_t> configurationSet(std::uint8_t value, std::uint8_t iConfiguration,
                                           const std::vector<std::vector<std::uint8_t>>& body);
std::vector<std::uint8_t> join(const std::vector<std::vector<std::uint8_t>>& parts);

struct FakeInterface {
    std::uint8_t number = 0;
    std::uint8_t alternate = 0;
    std::uint8_t endpoints = 0;
    std::optional<std::string> string;
};

struct FakeDevice {
    std::vector<std::uint8_t> descriptors;
    std::string speed = "480";
    unsigned devnum = 2;
    std::string configurationValue = "1";
    unsigned maxchild = 0;
    std::map<std::string, std::string> strings;   // manufacturer, product, serial, configuration
    std::vector<FakeInterface> interfaces;        // of the active configuration
    std::map<std::uint8_t, std::string> drivers;  // bound to interfaces, by number
};

class FakeUsbTree {
public:
    FakeUsbTree();
    ~FakeUsbTree();
    FakeUsbTree(const FakeUsbTree&) = delete;
    FakeUsbTree& operator=(const FakeUsbTree&) = delete;

    std::string sysRoot() const { return root_ + "/sys"; }
    std::string devRoot() const { return root_ + "/dev"; }

    // A PCI host controller at `pciAddress` (made once, shared by every bus
    // given for it) with the root hub usb<bus>.
    void addController(const std::string& pciAddress, unsigned bus, unsigned ports,
                       std::uint16_t pciVendor = 0xF00D, std::uint16_t pciDevice = 0x0C30);
    // A device or hub, placed below the hub its name names.
    void addDevice(const std::string& name, const FakeDevice& device);

    void write(const std::string& name, const std::string& attribute, const std::string& text);
    void writeBytes(const std::string& name, const std::string& attribute,
                    const std::vector<std::uint8_t>& bytes);
    void remove(const std::string& name, const std::string& attribute);
    // The device, everything below it, its links and its usbfs node go away.
    void unplug(const std::string& name);
    // An extra folder in bus/usb/devices, for names the kernel never makes.
    void addStrayEntry(const std::string& entry);
    void removeUsbfs();

    // The folder of a device (below sys/devices).
    std::string folder(const std::string& name) const;

private:
    void link(const std::string& entry, const std::string& target);

    std::string root_;
    std::map<std::string, std::string> folders_;
    std::map<std::string, std::string> nodes_;  // usbfs nodes, by name
};

// Answers from tables; opening a node reads the node's file (which
// FakeUsbTree writes with the device's descriptors, as usbfs gives them).
class FakeUsbfs : public UsbfsControl {
public:
    struct Call {
        std::string node;
        std::uint16_t wValue, wIndex, wLength;
    };
    std::vector<Call> calls;
    // How often each node was opened, and asked whether its device is there.
    std::map<std::string, int> opens;
    int connectionChecks = 0;
    // The bus and device numbers a node's device number says (none: unknown).
    std::map<std::string, std::pair<unsigned, unsigned>> numbers;
    // errno for opening a node (both for transfers and the access check).
    std::map<std::string, int> openError;
    // errno for every transfer to a node.
    std::map<std::string, int> transferError;
    std::map<std::tuple<std::string, std::uint16_t, std::uint16_t>, std::vector<std::uint8_t>>
        replies;
    std::function<void()> duringTransfer;

    int open(const std::string& node, std::unique_ptr<UsbfsDevice>& device,
             UsbfsIdentity& identity) override;
    int checkAccess(const std::string& node) override;

    // A transfer through a node opened earlier; `gone` tells whether its
    // device has gone since.
    int transfer(const std::string& node, std::uint16_t wValue, std::uint16_t wIndex,
                 std::uint16_t wLength, std::chrono::milliseconds timeout,
                 std::vector<std::uint8_t>& data, const std::function<bool()>& gone);
};

class FakeHardwareNames : public HardwareNames {
public:
    std::map<std::string, HardwareName> entries;
    std::vector<std::string> asked;  // every modalias looked up, in order
    HardwareName lookup(const std::string& modalias) override;
};

}  // namespace kavrolen::test
