// SPDX-License-Identifier: Apache-2.0
#include "fake_usb_tree.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "usb/linux/sysfs_text.h"
#include "usb/seam/usb_ioctl.h"

namespace kavrolen::test {
namespace fs = std::filesystem;

namespace {

std::string hex(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*x", digits, value);
    return buffer;
}

void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    ASSERT_TRUE(out.good()) << path;
}

}  // namespace

std::vector<std::uint8_t> interfaceDescriptor(std::uint8_t number, std::uint8_t alternate,
                                              std::uint8_t endpoints, std::uint8_t interfaceClass,
                                              std::uint8_t iInterface) {
    return {9, 0x04, number, alternate, endpoints, interfaceClass, 0, 0, iInterface};
}

std::vector<std::uint8_t> endpointDescriptor(std::uint8_t address, std::uint8_t attributes,
                                             std::uint16_t maxPacket) {
    return {7,
            0x05,
            address,
            attributes,
            static_cast<std::uint8_t>(maxPacket & 0xFF),
            static_cast<std::uint8_t>(maxPacket >> 8),
            1};
}

std::vector<std::uint8_t> join(const std::vector<std::vector<std::uint8_t>>& parts) {
    std::vector<std::uint8_t> bytes;
    for (const auto& part : parts) {
        bytes.insert(bytes.end(), part.begin(), part.end());
    }
    return bytes;
}

std::vector<std::uint8_t> configurationSet(std::uint8_t value, std::uint8_t iConfiguration,
                                           const std::vector<std::vector<std::uint8_t>>& body) {
    std::uint8_t interfaces = 0;
    for (const auto& d : body) {
        if (d.size() >= 4 && d[1] == 0x04 && d[3] == 0) {
            ++interfaces;
        }
    }
    std::vector<std::uint8_t> set = {9, 0x02, 0, 0, interfaces, value, iConfiguration, 0x80, 50};
    const std::vector<std::uint8_t> rest = join(body);
    set.insert(set.end(), rest.begin(), rest.end());
    set[2] = static_cast<std::uint8_t>(set.size() & 0xFF);
    set[3] = static_cast<std::uint8_t>(set.size() >> 8);
    return set;
}

FakeUsbTree::FakeUsbTree() {
    std::string pattern = (fs::temp_directory_path() / "kavrolen-sysfs-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    if (made == nullptr) {
        ADD_FAILURE() << "mkdtemp failed";
        return;
    }
    root_ = fs::canonical(made).string();
    fs::create_directories(sysRoot() + "/bus/usb/devices");
    fs::create_directories(sysRoot() + "/devices");
    fs::create_directories(devRoot() + "/bus/usb");
}

FakeUsbTree::~FakeUsbTree() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void FakeUsbTree::link(const std::string& entry, const std::string& target) {
    const fs::path from = sysRoot() + "/bus/usb/devices/" + entry;
    fs::create_directory_symlink(fs::relative(target, from.parent_path()), from);
}

void FakeUsbTree::addController(const std::string& pciAddress, unsigned bus, unsigned ports,
                                std::uint16_t pciVendor, std::uint16_t pciDevice) {
    const std::string controller = sysRoot() + "/devices/pci0000:00/" + pciAddress;
    fs::create_directories(controller);
    writeFile(controller + "/vendor", "0x" + hex(pciVendor, 4) + "\n");
    writeFile(controller + "/device", "0x" + hex(pciDevice, 4) + "\n");
    const std::string driver = sysRoot() + "/bus/pci/drivers/xhci_hcd";
    fs::create_directories(driver);
    if (!fs::exists(fs::symlink_status(controller + "/driver"))) {
        fs::create_directory_symlink(fs::relative(driver, controller), controller + "/driver");
    }
    const std::string name = "usb" + std::to_string(bus);
    FakeDevice rootHub;
    rootHub.descriptors = join(
        {deviceDescriptor({.bDeviceClass = 0x09,
                           .idVendor = 0x1D6B,
                           .idProduct = 0x0002,
                           .iManufacturer = 3,
                           .iProduct = 2,
                           .iSerialNumber = 1}),
         configurationSet(
             1, 0, {interfaceDescriptor(0, 0, 1, 0x09, 0), endpointDescriptor(0x81, 0x03, 4)})});
    rootHub.devnum = 1;
    rootHub.maxchild = ports;
    rootHub.strings = {{"product", "xHCI Host Controller"},
                       {"manufacturer", "Linux 6.1.0 xhci-hcd"},
                       {"serial", pciAddress}};
    folders_[name] = controller + "/" + name;
    addDevice(name, rootHub);
}

void FakeUsbTree::addDevice(const std::string& name, const FakeDevice& device) {
    std::optional<unsigned> bus = sysfs::parseRootHubName(name);
    std::string folder;
    if (bus) {
        folder = folders_.at(name);
    } else {
        bus = sysfs::parseDeviceName(name);
        ASSERT_TRUE(bus) << name;
        const std::size_t dot = name.rfind('.');
        const std::string parent =
            dot == std::string::npos ? "usb" + std::to_string(*bus) : name.substr(0, dot);
        folder = folders_.at(parent) + "/" + name;
        folders_[name] = folder;
    }
    fs::create_directories(folder);
    link(name, folder);
    writeBytes(name, "descriptors", device.descriptors);
    write(name, "speed", device.speed + "\n");
    write(name, "devnum", std::to_string(device.devnum) + "\n");
    write(name, "busnum", std::to_string(*bus) + "\n");
    write(name, "bConfigurationValue",
          device.configurationValue.empty() ? "" : device.configurationValue + "\n");
    write(name, "maxchild", std::to_string(device.maxchild) + "\n");
    write(name, "bmAttributes", "e0\n");
    if (device.descriptors.size() >= 18) {
        write(name, "idVendor",
              hex(static_cast<unsigned>(device.descriptors[8] | device.descriptors[9] << 8), 4) +
                  "\n");
        write(name, "idProduct",
              hex(static_cast<unsigned>(device.descriptors[10] | device.descriptors[11] << 8), 4) +
                  "\n");
    }
    for (const auto& [attribute, text] : device.strings) {
        write(name, attribute, text + "\n");
    }
    if (!device.strings.count("configuration")) {
        write(name, "configuration", "");
    }
    for (const auto& interface : device.interfaces) {
        // A root hub's interfaces are named as those of a device on port 0.
        const std::string entry =
            (bus && name.rfind("usb", 0) == 0 ? std::to_string(*bus) + "-0" : name) + ":" +
            device.configurationValue + "." + std::to_string(interface.number);
        const std::string path = folder + "/" + entry;
        fs::create_directories(path);
        writeFile(path + "/bInterfaceNumber", hex(interface.number, 2) + "\n");
        char alternate[8];
        std::snprintf(alternate, sizeof alternate, "%2d\n", interface.alternate);
        writeFile(path + "/bAlternateSetting", alternate);
        writeFile(path + "/bNumEndpoints", hex(interface.endpoints, 2) + "\n");
        if (interface.string) {
            writeFile(path + "/interface", *interface.string + "\n");
        }
        if (const auto bound = device.drivers.find(interface.number);
            bound != device.drivers.end()) {
            const std::string driver = sysRoot() + "/bus/usb/drivers/" + bound->second;
            fs::create_directories(driver);
            fs::create_directory_symlink(fs::relative(driver, path), path + "/driver");
        }
        link(entry, path);
    }
    char node[32];
    std::snprintf(node, sizeof node, "/bus/usb/%03u/%03u", *bus, device.devnum);
    fs::create_directories(fs::path(devRoot() + node).parent_path());
    writeFile(devRoot() + node, std::string(device.descriptors.begin(), device.descriptors.end()));
    nodes_[name] = devRoot() + node;
}

void FakeUsbTree::write(const std::string& name, const std::string& attribute,
                        const std::string& text) {
    writeFile(folders_.at(name) + "/" + attribute, text);
}

void FakeUsbTree::writeBytes(const std::string& name, const std::string& attribute,
                             const std::vector<std::uint8_t>& bytes) {
    write(name, attribute, std::string(bytes.begin(), bytes.end()));
}

void FakeUsbTree::remove(const std::string& name, const std::string& attribute) {
    fs::remove(folders_.at(name) + "/" + attribute);
}

void FakeUsbTree::unplug(const std::string& name) {
    const std::string folder = folders_.at(name);
    const auto below = [&](const std::string& path) {
        return path == folder || path.compare(0, folder.size() + 1, folder + "/") == 0;
    };
    for (auto it = folders_.begin(); it != folders_.end();) {
        if (below(it->second)) {
            std::error_code ignored;
            fs::remove(nodes_[it->first], ignored);
            nodes_.erase(it->first);
            it = folders_.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<fs::path> links;
    for (const auto& entry : fs::directory_iterator(sysRoot() + "/bus/usb/devices")) {
        std::error_code missing;
        const auto target = fs::canonical(entry.path(), missing);
        if (!missing && below(target.string())) {
            links.push_back(entry.path());
        }
    }
    for (const auto& path : links) {
        fs::remove(path);
    }
    fs::remove_all(folder);
}

void FakeUsbTree::addStrayEntry(const std::string& entry) {
    fs::create_directories(sysRoot() + "/bus/usb/devices/" + entry);
    writeFile(sysRoot() + "/bus/usb/devices/" + entry + "/maxchild", "4\n");
}

void FakeUsbTree::removeUsbfs() {
    fs::remove_all(devRoot() + "/bus");
}

std::string FakeUsbTree::folder(const std::string& name) const {
    return folders_.at(name);
}

namespace {

std::optional<std::string> readNode(const std::string& node) {
    std::ifstream in(node, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// As the kernel's: once its device is gone (its node removed, or made again
// for another device) an open node answers ENODEV.
class FakeUsbfsDevice : public UsbfsDevice {
public:
    FakeUsbfsDevice(FakeUsbfs& usbfs, std::string node, std::string bytes)
        : usbfs_(usbfs), node_(std::move(node)), bytes_(std::move(bytes)) {}
    int getDescriptor(std::uint16_t wValue, std::uint16_t wIndex, std::uint16_t wLength,
                      std::chrono::milliseconds timeout, std::vector<std::uint8_t>& data) override {
        return usbfs_.transfer(node_, wValue, wIndex, wLength, timeout, data,
                               [this] { return readNode(node_) != bytes_; });
    }
    int connected() override {
        ++usbfs_.connectionChecks;
        return readNode(node_) == bytes_ ? 0 : ENODEV;
    }

private:
    FakeUsbfs& usbfs_;
    std::string node_;
    std::string bytes_;
};

}  // namespace

int FakeUsbfs::open(const std::string& node, std::unique_ptr<UsbfsDevice>& device,
                    UsbfsIdentity& identity) {
    ++opens[node];
    if (const auto found = openError.find(node); found != openError.end()) {
        return found->second;
    }
    const auto read = readNode(node);
    if (!read) {
        return ENOENT;
    }
    const std::string& bytes = *read;
    identity = UsbfsIdentity{};
    identity.descriptors.emplace(bytes.begin(), bytes.end());
    if (const auto found = numbers.find(node); found != numbers.end()) {
        identity.busNumber = found->second.first;
        identity.deviceNumber = found->second.second;
    }
    device = std::make_unique<FakeUsbfsDevice>(*this, node, bytes);
    return 0;
}

int FakeUsbfs::transfer(const std::string& node, std::uint16_t wValue, std::uint16_t wIndex,
                        std::uint16_t wLength, std::chrono::milliseconds timeout,
                        std::vector<std::uint8_t>& data, const std::function<bool()>& gone) {
    EXPECT_EQ(timeout.count(), 500);
    calls.push_back({node, wValue, wIndex, wLength});
    if (duringTransfer) {
        duringTransfer();
    }
    if (gone()) {
        return ENODEV;
    }
    if (const auto found = transferError.find(node); found != transferError.end()) {
        return found->second;
    }
    const auto reply = replies.find({node, wValue, wIndex});
    if (reply == replies.end()) {
        return EPIPE;  // the device stalls what it does not know
    }
    data.assign(reply->second.begin(),
                reply->second.begin() + std::min<std::size_t>(wLength, reply->second.size()));
    return 0;
}

int FakeUsbfs::checkAccess(const std::string& node) {
    const auto found = openError.find(node);
    return found == openError.end() ? 0 : found->second;
}

HardwareName FakeHardwareNames::lookup(const std::string& modalias) {
    asked.push_back(modalias);
    const auto found = entries.find(modalias);
    return found == entries.end() ? HardwareName{} : found->second;
}

}  // namespace kavrolen::test
