// SPDX-License-Identifier: Apache-2.0
// Vendor and model names from the system's hardware database.
#pragma once

#include <memory>
#include <string>

namespace kavrolen {

struct HardwareName {
    std::string vendor;
    std::string model;
};

class HardwareNames {
public:
    virtual ~HardwareNames() = default;
    // The names the database has for a modalias such as
    // "pci:v00008086d0000A36D" or "usb:v1D6Bp0002"; empty when unknown.
    virtual HardwareName lookup(const std::string& modalias) = 0;
};

// The udev hardware database; answers nothing where the system has none.
std::shared_ptr<HardwareNames> makeUdevHardwareNames();

}  // namespace kavrolen
