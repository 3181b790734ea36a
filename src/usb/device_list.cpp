// SPDX-License-Identifier: Apache-2.0
#include "usb/usb_topology.h"

namespace kavrolen {

WnResult UsbTopology::listDeviceLabels(std::vector<std::u16string>& labels) const {
    if (devices_.empty()) {
        return wn_error::kNoData;
    }
    for (const UsbDeviceInfo& device : devices_) {
        labels.push_back(boundedText(device.name));
    }
    return wn_error::kSuccess;
}

WnResult UsbTopology::deviceLabelAt(std::size_t index, std::u16string& label) const {
    if (devices_.empty()) {
        return wn_error::kNoData;
    }
    if (index >= devices_.size()) {
        return wn_error::kDevNotExist;
    }
    label = boundedText(devices_[index].name);
    return wn_error::kSuccess;
}

}  // namespace kavrolen
