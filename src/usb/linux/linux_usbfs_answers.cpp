// SPDX-License-Identifier: Apache-2.0
// LinuxUsbStackModel: the descriptor requests, answered through the usbfs nodes.
#include <cerrno>
#include <map>
#include <mutex>

#include "base/utf_text.h"
#include "usb/linux/hid_report_sysfs.h"
#include "usb/linux/linux_errors.h"
#include "usb/linux/linux_model_parts.h"
#include "usb/linux/linux_usb_stack_model.h"
#include "usb/seam/string_descriptor.h"

namespace kavrolen {

using namespace linux_model;

// ---- Descriptors --------------------------------------------------------------

WnResult LinuxUsbStackModel::getDescriptor(const ModelNode& hub, std::uint32_t port,
                                           std::uint16_t wValue, std::uint16_t wIndex,
                                           std::uint16_t wLength, std::vector<std::uint8_t>& data) {
    std::string child;
    if (const WnResult resolved = resolvePort(hub, port, child); resolved != 0) {
        return resolved;
    }
    if (!present(child)) {
        return wn_error::kDeviceNotConnected;
    }
    const std::uint8_t type = static_cast<std::uint8_t>(wValue >> 8);
    const std::uint8_t index = static_cast<std::uint8_t>(wValue & 0xFF);
    switch (type) {
        case 0x01:
        case 0x02: {
            sysfs::DescriptorSets sets;
            if (const WnResult read = readDescriptorSets(child, sets); read != 0) {
                return read;
            }
            if (type == 0x01) {
                data.assign(sets.device.begin(), sets.device.end());
                return wn_error::kSuccess;
            }
            if (index >= sets.configurations.size()) {
                linuxDebugLog("usb: %s: no configuration set %u", child.c_str(), index);
                return wn_error::kGenFailure;
            }
            const auto& set = sets.configurations[index];
            // The kernel keeps less than the device announced when its parser
            // cut the set short (a descriptor that runs past the end, bytes
            // after the last one): then the device is asked for the rest.
            // When it cannot be asked, a request for more than was kept
            // fails, as a short read of the device would.
            if (wLength > set.size() && set.size() < sysfs::totalLength(set)) {
                linuxDebugLog("usb: %s: configuration set %u holds %zu of %u bytes", child.c_str(),
                              index, set.size(), sysfs::totalLength(set));
                std::vector<std::uint8_t> asked;
                if (askDevice(child, wValue, wIndex, wLength, asked) == 0 &&
                    asked.size() > set.size()) {
                    data = std::move(asked);
                    return wn_error::kSuccess;
                }
                return wn_error::kGenFailure;
            }
            data.assign(set.begin(), set.begin() + std::min<std::size_t>(wLength, set.size()));
            return wn_error::kSuccess;
        }
        case 0x03:
        case 0x06:
        case 0x07:
        case 0x0F:  // BOS, asked for by the extended report only
            return askDevice(child, wValue, wIndex, wLength, data);
        case 0x22:
            // The HID report descriptor of interface wIndex: the kernel's copy
            // needs no root; without a bound HID driver the device is asked.
            if (readSysfsHidReportDescriptor(devicePath(child), child,
                                             static_cast<std::uint8_t>(wIndex), data) == 0) {
                return wn_error::kSuccess;
            }
            return askDevice(child, wValue, wIndex, wLength, data);
        case 0x29:
        case 0x2A:
            return askHub(child, wValue, wIndex, wLength, data);
        default:
            linuxDebugLog("usb: %s: descriptor type 0x%02X is not asked of devices", child.c_str(),
                          type);
            return wn_error::kNotSupported;
    }
}

// A hub's own descriptor (USB 2.0 §11.24.2.5, USB 3.2 §10.16.2.4): sysfs does
// not publish it, so the hub is asked with the class-specific GET_DESCRIPTOR.
// A device that is no hub is never sent a class request of another class.
WnResult LinuxUsbStackModel::askHub(const std::string& child, std::uint16_t wValue,
                                    std::uint16_t wIndex, std::uint16_t wLength,
                                    std::vector<std::uint8_t>& data) {
    if (!isHub(child)) {
        linuxDebugLog("usb: %s: not a hub, its hub descriptor is not asked", child.c_str());
        return wn_error::kNotSupported;
    }
    return askDevice(child, wValue, wIndex, wLength, data);
}

std::optional<std::string> LinuxUsbStackModel::usbfsNode(const std::string& name) const {
    const auto bus = busOf(name);
    std::string text;
    if (!bus || readAttribute(name, "devnum", text) != 0) {
        return std::nullopt;
    }
    const auto address = sysfs::parseDecimal(text);
    if (!address || *address < 1 || *address > 127) {
        return std::nullopt;
    }
    return devRoot_ + usbfsNodeBelowDev(*bus, static_cast<std::uint32_t>(*address));
}

bool LinuxUsbStackModel::usbfsMissing() const {
    return !isDirectory(devRoot_ + "/bus/usb");
}

std::shared_ptr<LinuxUsbStackModel::Session> LinuxUsbStackModel::session(const std::string& node,
                                                                         const std::string& child) {
    std::shared_ptr<Session> found;
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        auto& slot = sessions_[node];
        if (!slot) {
            slot = std::make_shared<Session>();
        }
        found = slot;
    }
    std::lock_guard<std::mutex> lock(found->mutex);
    if (found->device || found->openError != 0 || found->gone) {
        return found;
    }
    UsbfsIdentity identity;
    found->openError = usbfs_->open(node, found->device, identity);
    if (found->openError != 0) {
        found->device.reset();
        return found;
    }
    // The node must hold the device of the picture: the same bus and
    // address, and descriptors that agree with what sysfs gave (the kernel
    // keeps one copy for both; sysfs's may be cut short).
    const auto bus = busOf(child);
    std::string text;
    const auto address =
        readAttribute(child, "devnum", text) == 0 ? sysfs::parseDecimal(text) : std::nullopt;
    bool same = (!identity.busNumber || identity.busNumber == bus) &&
                (!identity.deviceNumber || identity.deviceNumber == address);
    std::string descriptors;
    if (same && identity.descriptors &&
        readCached(devicePath(child) + "/descriptors", sysfs::kDescriptorsLimit, descriptors) ==
            0 &&
        descriptors.size() >= 18) {
        const auto& now = *identity.descriptors;
        const std::size_t common = std::min(descriptors.size(), now.size());
        same = now.size() >= 18 &&
               std::equal(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(common),
                          reinterpret_cast<const std::uint8_t*>(descriptors.data()));
    }
    if (!same) {
        linuxDebugLog("usb: %s: %s holds another device now", child.c_str(), node.c_str());
        found->device.reset();
        found->gone = true;
    }
    return found;
}

WnResult LinuxUsbStackModel::askDevice(const std::string& child, std::uint16_t wValue,
                                       std::uint16_t wIndex, std::uint16_t wLength,
                                       std::vector<std::uint8_t>& data) {
    const auto node = usbfsNode(child);
    if (!node) {
        if (!present(child)) {
            return wn_error::kDeviceNotConnected;
        }
        linuxDebugLog("usb: %s: devnum unreadable", child.c_str());
        return wn_error::kGenFailure;
    }
    const auto open = session(*node, child);
    data.clear();
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(open->mutex);
        if (open->gone) {
            return wn_error::kDeviceNotConnected;
        }
        error = open->openError;
        if (error == 0) {
            // A request asked before is answered again without the device,
            // once usbfs says the device is still there.
            const auto key = std::make_tuple(wValue, wIndex, wLength);
            const auto known = open->answers.find(key);
            if (known != open->answers.end() && (error = open->device->connected()) == 0) {
                data = known->second;
            } else if (known == open->answers.end()) {
                error =
                    open->device->getDescriptor(wValue, wIndex, wLength, kTransferTimeout, data);
                if (error == 0) {
                    open->answers.emplace(key, data);
                }
            }
        }
    }
    if (error == 0) {
        return wn_error::kSuccess;
    }
    data.clear();
    const bool opened = open->openError == 0;
    const bool noAccess =
        !opened && (error == EACCES || error == EPERM || (error == ENOENT && usbfsMissing()));
    if (noAccess) {
        if ((wValue >> 8) == 0x03) {
            return cachedString(child, static_cast<std::uint8_t>(wValue & 0xFF), wIndex, data);
        }
        return wn_error::kAccessDenied;
    }
    linuxDebugLog("usb: %s: GET_DESCRIPTOR 0x%04X/0x%04X: errno %d", child.c_str(), wValue, wIndex,
                  error);
    // The node of the picture's address is gone: so is its device, whatever
    // sysfs has at its port now. A transfer that finds its device gone
    // while sysfs has a device at the port: gone too when that is another.
    const bool nodeGone = !opened && (error == ENOENT || error == ENODEV);
    const bool deviceError = error == ENOENT || error == ENODEV || error == ESHUTDOWN;
    if (nodeGone || (deviceError && (!presentNow(child) || !sameDeviceNow(child)))) {
        std::lock_guard<std::mutex> lock(open->mutex);
        open->gone = true;
        open->device.reset();
        return wn_error::kDeviceNotConnected;
    }
    return resultFromErrno(error);
}

// Strings the kernel read when the device was enumerated, by the string
// indexes of the descriptors they belong to: the device's manufacturer,
// product and serial number, the active configuration's string and the
// string of each interface's current alternate setting.
WnResult LinuxUsbStackModel::cachedString(const std::string& child, std::uint8_t index,
                                          std::uint16_t language,
                                          std::vector<std::uint8_t>& data) const {
    sysfs::DescriptorSets sets;
    if (const WnResult read = readDescriptorSets(child, sets); read != 0) {
        return read;
    }
    std::map<std::uint8_t, std::string> strings;
    std::string text;
    const auto remember = [&](std::uint8_t stringIndex, const std::string& path) {
        if (stringIndex != 0 && !strings.count(stringIndex) &&
            readAttribute(child, path, text) == 0) {
            strings.emplace(stringIndex, std::string(sysfs::attributeValue(text)));
        }
    };
    remember(sets.device[14], "manufacturer");
    remember(sets.device[15], "product");
    remember(sets.device[16], "serial");

    std::uint8_t configurationValue = 0;
    if (readAttribute(child, "bConfigurationValue", text) == 0) {
        configurationValue = sysfs::parseConfigurationValue(text).value_or(0);
    }
    const auto* active = activeConfiguration(sets, configurationValue);
    if (configurationValue != 0 && active != nullptr) {
        if (readAttribute(child, "configuration", text) == 0 &&
            !sysfs::attributeValue(text).empty()) {
            remember((*active)[6], "configuration");
        }
        for (const auto& entry : listFolder(child)) {
            if (!sysfs::isInterfaceName(entry, child, configurationValue)) {
                continue;
            }
            std::optional<std::uint32_t> number, alternate;
            if (readAttribute(child, entry + "/bInterfaceNumber", text) == 0) {
                number = sysfs::parseHex(text);
            }
            if (readAttribute(child, entry + "/bAlternateSetting", text) == 0) {
                alternate = sysfs::parseDecimal(text);
            }
            if (!number || !alternate) {
                continue;
            }
            sysfs::forEachDescriptor(*active, [&](std::span<const std::uint8_t> d) {
                if (d[1] == 0x04 && d.size() >= 9 && d[2] == *number && d[3] == *alternate) {
                    remember(d[8], entry + "/interface");
                }
            });
        }
    }

    if (strings.empty() ||
        (index != 0 && (language != kEnglishLanguage || !strings.count(index)))) {
        return wn_error::kAccessDenied;  // only the device could answer this
    }
    if (index == 0) {
        data = {4, 0x03, static_cast<std::uint8_t>(kEnglishLanguage & 0xFF),
                static_cast<std::uint8_t>(kEnglishLanguage >> 8)};
    } else {
        data = makeStringDescriptor(utf8ToUtf16(strings[index]));
    }
    return wn_error::kSuccess;
}

bool LinuxUsbStackModel::limitedAccess() const {
    int error = 0;
    const auto names = listDeviceNames(error);
    if (names.empty()) {
        return false;
    }
    if (usbfsMissing()) {
        return true;
    }
    for (const auto& name : names) {
        const auto node = usbfsNode(name);
        if (!node) {
            continue;
        }
        int access = -1;
        {
            // A node already opened tells without asking again.
            std::lock_guard<std::mutex> lock(sessionMutex_);
            if (const auto found = sessions_.find(*node); found != sessions_.end()) {
                std::lock_guard<std::mutex> sessionLock(found->second->mutex);
                if (found->second->device || found->second->openError != 0) {
                    access = found->second->openError;
                }
            }
        }
        if (access == -1) {
            access = usbfs_->checkAccess(*node);
        }
        if (access == EACCES || access == EPERM) {
            return true;
        }
    }
    return false;
}

}  // namespace kavrolen
