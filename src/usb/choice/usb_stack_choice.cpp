// SPDX-License-Identifier: Apache-2.0
#include "usb/choice/usb_stack_choice.h"

#include "usb/seam/hub_driver_backend.h"
#include "usb/sim/simulated_stack.h"
#if defined(_WIN32)
#include "usb/windows/windows_platform_backend.h"
#else
#include "usb/linux/linux_usb_stack_model.h"
#endif

namespace kavrolen {
namespace {

class EmptyBackend : public PlatformBackend {
public:
    WnResult open(std::u16string_view, PlatformHandle&) override { return wn_error::kFileNotFound; }
    WnResult request(PlatformHandle, std::uint32_t, std::span<std::uint8_t>) override {
        return wn_error::kInvalidFunction;
    }
    void close(PlatformHandle) override {}
    WnResult hostControllerPaths(std::vector<std::u16string>& paths) override {
        paths.clear();
        return wn_error::kSuccess;
    }
    WnResult findDeviceDescriptionByDriverKey(std::u16string_view,
                                              std::u16string& description) override {
        description.clear();
        return wn_error::kSuccess;
    }
};

}  // namespace

std::shared_ptr<PlatformBackend> makeEmptyBackend() {
    return std::make_shared<EmptyBackend>();
}

UsbStackChoice chooseUsbStack(UsbStackKind kind, const std::string& fixturePath,
                              const std::string& sysRoot, const std::string& devRoot) {
    UsbStackChoice chosen;
    switch (kind) {
        case UsbStackKind::Demo:
        case UsbStackKind::Fixture: {
            sim::FixtureLoad load =
                kind == UsbStackKind::Demo ? sim::demoStack() : sim::loadFixtureFile(fixturePath);
            if (!load) {
                chosen.error = load.error;
                return chosen;
            }
            chosen.model = std::make_shared<sim::SimulatedUsbStack>(std::move(*load.stack));
            chosen.backend = std::make_shared<HubDriverBackend>(chosen.model);
            return chosen;
        }
        case UsbStackKind::Live: {
#if defined(_WIN32)
            // The platform answers the hub-driver requests itself: there is
            // no model behind the backend (a capture asks it request by
            // request).
            (void)sysRoot;
            (void)devRoot;
            auto backend = std::make_shared<windows::WindowsPlatformBackend>();
            chosen.backend = backend;
            chosen.limitedAccessNotice = [backend] {
                return backend->accessWasDenied() ? std::string(windows::kAccessDeniedNotice)
                                                  : std::string();
            };
            return chosen;
#else
            auto model = std::make_shared<LinuxUsbStackModel>(sysRoot, devRoot);
            chosen.model = model;
            chosen.backend = std::make_shared<HubDriverBackend>(model);
            chosen.limitedAccessNotice = [model] {
                return model->limitedAccess() ? std::string(kLimitedAccessNotice) : std::string();
            };
            return chosen;
#endif
        }
    }
    return chosen;
}

}  // namespace kavrolen
