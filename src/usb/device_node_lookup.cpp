// SPDX-License-Identifier: Apache-2.0
#include "usb/device_node_lookup.h"

#include "report/device_snapshot.h"
#include "usb/seam/platform_backend.h"

namespace kavrolen {

WnResult findDeviceDescriptionByDriverKey(PlatformBackend* backend, std::u16string_view driverKey,
                                          std::u16string& description) {
    if (backend == nullptr) {
        return wn_error::kInvalidFunction;
    }
    std::u16string found;
    const WnResult result = backend->findDeviceDescriptionByDriverKey(driverKey, found);
    if (result != wn_error::kSuccess) {
        return result;
    }
    if (!found.empty()) {
        description = boundedText(std::move(found));
    }
    return wn_error::kSuccess;
}

}  // namespace kavrolen
