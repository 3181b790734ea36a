// SPDX-License-Identifier: Apache-2.0
// The choice of USB stack that both front ends make: the live system, the
// built-in demo stack, or a simulated stack read from a JSON fixture.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "usb/seam/hub_driver_backend.h"
#include "usb/seam/platform_backend.h"

namespace kavrolen {

enum class UsbStackKind { Live, Demo, Fixture };

struct UsbStackChoice {
    // Null when the chosen stack cannot be had; `error` then says why.
    std::shared_ptr<PlatformBackend> backend;
    // The model that answers behind `backend`, for a front end that wraps it
    // (the capture records every answer); null for a backend that answers
    // the requests itself (the live stack of Windows).
    std::shared_ptr<UsbStackModel> model;
    std::string error;
    // After an enumeration: the sentence to show the user once when the
    // stack could be read only in part (no access to the devices themselves),
    // an empty text otherwise.
    std::function<std::string()> limitedAccessNotice = [] { return std::string(); };
};

// `fixturePath` names the JSON fixture for UsbStackKind::Fixture; the live
// stack of Linux is read from `sysRoot` and `devRoot` (other roots serve
// tests; Windows has no such roots).
UsbStackChoice chooseUsbStack(UsbStackKind kind, const std::string& fixturePath = {},
                              const std::string& sysRoot = "/sys",
                              const std::string& devRoot = "/dev");

// A USB stack with no host controller: every device list is empty.
std::shared_ptr<PlatformBackend> makeEmptyBackend();

}  // namespace kavrolen
