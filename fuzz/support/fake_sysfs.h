// SPDX-License-Identifier: Apache-2.0
// A sysfs tree and a /dev made from fuzz input in a folder of their own, laid
// out the way the kernel lays them out (device folders below their
// controller, bus/usb/devices holding links to them, interface and endpoint
// folders, driver links), with the faults a live system shows: attributes
// missing, empty, garbled, huge or folders; descriptor files that are cut,
// random or larger than the kernel keeps; stray entries. The Linux backend's
// model reads it through its public interface only (a sysfs root and a /dev
// root), with usbfs answers and hardware names that also come from the input.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "fuzz_input.h"
#include "usb/linux/hardware_names.h"
#include "usb/linux/usbfs_control.h"

namespace kavrolen::fuzz {

class FakeSysfs {
public:
    // A folder of its own below /dev/shm (or the temporary folder), made
    // once per process and emptied for each tree.
    FakeSysfs();
    ~FakeSysfs();
    FakeSysfs(const FakeSysfs&) = delete;
    FakeSysfs& operator=(const FakeSysfs&) = delete;

    // Makes a new tree from the input, in place of the previous one.
    void build(FuzzInput& in);

    std::string sysRoot() const { return root_ + "/sys"; }
    std::string devRoot() const { return root_ + "/dev"; }

private:
    struct Builder;
    std::string root_;
};

// usbfs answers from the input. Like a device, it answers the same request
// the same way each time it is asked (an answer is cut to the request's
// wLength), so that what a capture recorded is what the device says.
class FuzzUsbfs : public UsbfsControl {
public:
    explicit FuzzUsbfs(FuzzInput& in) : in_(in) {}
    // Opens always; who the device is stays unknown.
    int open(const std::string& node, std::unique_ptr<UsbfsDevice>& device,
             UsbfsIdentity& identity) override;
    int getDescriptor(const std::string& node, std::uint16_t wValue, std::uint16_t wIndex,
                      std::uint16_t wLength, std::chrono::milliseconds timeout,
                      std::vector<std::uint8_t>& data);
    int checkAccess(const std::string& node) override;

private:
    struct Answer {
        int error = 0;
        std::vector<std::uint8_t> bytes;
    };
    FuzzInput& in_;
    std::map<std::tuple<std::string, std::uint16_t, std::uint16_t>, Answer> answers_;
    std::map<std::string, int> access_;
};

// Hardware names made from the modalias itself, the same each time.
class FuzzHardwareNames : public HardwareNames {
public:
    HardwareName lookup(const std::string& modalias) override;
};

}  // namespace kavrolen::fuzz
