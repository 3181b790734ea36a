// SPDX-License-Identifier: Apache-2.0
// The description of a device node, found by the driver key that the hub and
// host-controller requests name it by.
#pragma once

#include <string>
#include <string_view>

#include "usb/seam/platform_backend.h"
#include "usb/seam/wn_error.h"

namespace kavrolen {

// Sets `description` to the description of the device node whose driver key
// equals `driverKey` (compared without regard to case), cut to 1023 units.
// Returns 0 when found and also when no node carries the key (`description`
// then stays as it was), 1 when the lookup itself failed or `backend` is
// null. Callers pass an empty text and read an empty result as "not found".
WnResult findDeviceDescriptionByDriverKey(PlatformBackend* backend, std::u16string_view driverKey,
                                          std::u16string& description);

}  // namespace kavrolen
