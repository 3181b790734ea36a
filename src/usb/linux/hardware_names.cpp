// SPDX-License-Identifier: Apache-2.0
#include "usb/linux/hardware_names.h"

#include <libudev.h>

#include <cstring>
#include <mutex>

namespace kavrolen {
namespace {

class UdevHardwareNames : public HardwareNames {
public:
    UdevHardwareNames() = default;
    ~UdevHardwareNames() override {
        if (hwdb_ != nullptr) {
            udev_hwdb_unref(hwdb_);
        }
        if (udev_ != nullptr) {
            udev_unref(udev_);
        }
    }
    UdevHardwareNames(const UdevHardwareNames&) = delete;
    UdevHardwareNames& operator=(const UdevHardwareNames&) = delete;

    HardwareName lookup(const std::string& modalias) override {
        HardwareName name;
        std::lock_guard<std::mutex> lock(mutex_);
        // Opened at the first lookup: a command that shows no name (list)
        // never maps the database.
        if (!opened_) {
            opened_ = true;
            udev_ = udev_new();
            if (udev_ != nullptr) {
                hwdb_ = udev_hwdb_new(udev_);
            }
        }
        if (hwdb_ == nullptr) {
            return name;
        }
        udev_list_entry* entry = udev_hwdb_get_properties_list_entry(hwdb_, modalias.c_str(), 0);
        for (; entry != nullptr; entry = udev_list_entry_get_next(entry)) {
            const char* key = udev_list_entry_get_name(entry);
            const char* value = udev_list_entry_get_value(entry);
            if (key == nullptr || value == nullptr) {
                continue;
            }
            if (std::strcmp(key, "ID_VENDOR_FROM_DATABASE") == 0) {
                name.vendor = value;
            } else if (std::strcmp(key, "ID_MODEL_FROM_DATABASE") == 0) {
                name.model = value;
            }
        }
        return name;
    }

private:
    std::mutex mutex_;
    bool opened_ = false;
    udev* udev_ = nullptr;
    udev_hwdb* hwdb_ = nullptr;
};

}  // namespace

std::shared_ptr<HardwareNames> makeUdevHardwareNames() {
    return std::make_shared<UdevHardwareNames>();
}

}  // namespace kavrolen
