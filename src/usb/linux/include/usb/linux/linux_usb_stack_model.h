// SPDX-License-Identifier: Apache-2.0
// The USB stack of the running Linux kernel, as a UsbStackModel.
//
// Topology, descriptors and cached strings come from sysfs
// (<sysRoot>/bus/usb/devices); string descriptors, the device qualifier and
// other-speed configurations are asked of the device itself with a standard
// GET_DESCRIPTOR through usbfs (<devRoot>/bus/usb/BBB/DDD). Nothing else is
// ever sent to a device.
//
// Sysfs is read once per enumeration: hostControllerPaths(), with which
// every enumeration begins, lists bus/usb/devices and resolves each link
// once into an in-memory picture of the stack; every later request of that
// enumeration, of the reports and of the string scan is answered from it,
// each attribute read from sysfs at most once (when first needed). A
// device's usbfs node is opened at most once per picture and kept open; at
// that open the device must still be the one of the picture (the node's bus
// and device numbers, and the descriptors it reads, agree with sysfs's),
// otherwise every request to it fails with 1167 (not connected), as do
// requests whose transfer finds it gone. Requests made before any
// enumeration take a picture first.
//
// Names: one host controller per USB bus, at the path "\\.\usbhcN" (N the
// bus number); its root hub is "usbN"; external hubs carry their sysfs names
// ("1-2", "1-2.4"), so the topology opens them as "\\.\1-2". Driver keys are
// sysfs device paths below the sysfs root ("/devices/pci0000:00/0000:00:14.0"
// for a controller, ".../usb1/1-2" for a device).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "usb/linux/hardware_names.h"
#include "usb/linux/sysfs_text.h"
#include "usb/linux/usbfs_control.h"
#include "usb/seam/hub_driver_backend.h"

namespace kavrolen {

// What a front end tells the user, once, when limitedAccess() is true.
inline constexpr char kLimitedAccessNotice[] =
    "Some USB devices can only be read in part: without access to /dev/bus/usb the strings come "
    "from the kernel's cache and the device qualifier and other-speed configurations are "
    "missing. Run as root (or with access to /dev/bus/usb) to see everything.";

class LinuxUsbStackModel : public UsbStackModel {
public:
    // `usbfs` and `names` default to the live usbfs and the udev hardware
    // database.
    explicit LinuxUsbStackModel(std::string sysRoot = "/sys", std::string devRoot = "/dev",
                                std::shared_ptr<UsbfsControl> usbfs = nullptr,
                                std::shared_ptr<HardwareNames> names = nullptr);
    ~LinuxUsbStackModel() override;

    // Takes a new picture of sysfs and closes the usbfs nodes of the old one
    // (hostControllerPaths does this first).
    void refresh();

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
    // Bus and device numbers (busnum, devnum), the sysfs name, the speed and
    // the interface drivers of a hub or device; a controller's bus, PCI name
    // and driver; with `parts`, the hardware database's names and the
    // kernel's copy of the product string.
    WnResult nodeIdentity(const ModelNode& node, std::uint32_t port, IdentityParts parts,
                          NodeIdentity& identity) override;

    // True when some device's usbfs node cannot be opened for control
    // transfers (a normal user). Such devices are still listed and their
    // descriptors read from sysfs, but their strings are the ones the kernel
    // cached (served as language 0x0409) and their device qualifier and
    // other-speed configurations fail with 5.
    bool limitedAccess() const;

private:
    struct Picture;
    struct Session;
    // The picture requests are answered from (taken when there is none).
    std::shared_ptr<const Picture> picture() const;

    std::string devicePath(const std::string& name) const;
    // In the picture.
    bool present(const std::string& name) const;
    // In sysfs now (for the failure paths).
    bool presentNow(const std::string& name) const;
    bool sameDeviceNow(const std::string& name) const;
    int readCached(const std::string& path, std::size_t limit, std::string& contents) const;
    int readAttribute(const std::string& name, const std::string& attribute,
                      std::string& text) const;
    WnResult readDescriptorSets(const std::string& name, sysfs::DescriptorSets& sets) const;
    WnResult readFailure(int error, const std::string& name) const;
    std::optional<std::string> sysfsDevicePath(const std::string& name) const;
    std::optional<std::string> controllerDevicePath(const std::string& rootHub) const;
    std::vector<std::string> listDeviceNames(int& error) const;
    std::vector<std::string> listFolder(const std::string& name) const;
    std::string cachedDriver(const std::string& folder) const;
    bool isHub(const std::string& name) const;

    std::uint64_t idFor(const std::string& name);
    WnResult nodeName(const ModelNode& node, ModelNode::Kind kind, std::string& name);
    WnResult resolvePort(const ModelNode& hub, std::uint32_t port, std::string& child);

    std::optional<std::string> usbfsNode(const std::string& name) const;
    // The node's session, opened (and its device's identity checked) on
    // first use.
    std::shared_ptr<Session> session(const std::string& node, const std::string& child);
    bool usbfsMissing() const;
    WnResult askDevice(const std::string& child, std::uint16_t wValue, std::uint16_t wIndex,
                       std::uint16_t wLength, std::vector<std::uint8_t>& data);
    WnResult askHub(const std::string& child, std::uint16_t wValue, std::uint16_t wIndex,
                    std::uint16_t wLength, std::vector<std::uint8_t>& data);
    WnResult cachedString(const std::string& child, std::uint8_t index, std::uint16_t language,
                          std::vector<std::uint8_t>& data) const;
    std::uint32_t openPipes(const std::string& child, std::uint8_t configurationValue) const;

    NodeIdentity deviceIdentity(const std::string& name, IdentityParts parts) const;
    NodeIdentity controllerIdentity(const std::string& rootHub) const;

    std::u16string describeDevice(const std::string& name) const;
    // "usb:vVVVVpPPPP" of a hub or device; empty when its IDs cannot be read.
    std::string deviceModalias(const std::string& name) const;
    // The hardware database's vendor and product names of a hub or device.
    void addDatabaseNames(const std::string& name, NodeIdentity& identity) const;
    // The kernel's copy of the product string of a hub or device.
    void addProductString(const std::string& name, NodeIdentity& identity) const;
    std::u16string describeController(const std::string& rootHub) const;
    std::u16string describe(const std::string& modalias, const std::string& fallbackDevice) const;

    std::string sysRoot_;
    std::string devRoot_;
    std::string devicesDir_;
    std::shared_ptr<UsbfsControl> usbfs_;
    std::shared_ptr<HardwareNames> names_;

    std::mutex mutex_;
    std::vector<std::string> nodes_;  // a node's id is its index here

    mutable std::mutex pictureMutex_;
    mutable std::shared_ptr<const Picture> picture_;
    mutable std::mutex sessionMutex_;
    std::map<std::string, std::shared_ptr<Session>> sessions_;  // by usbfs node
};

}  // namespace kavrolen
