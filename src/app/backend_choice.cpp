// SPDX-License-Identifier: Apache-2.0
#include "app/backend_choice.h"

#include <cstdlib>

#include "usb/choice/usb_stack_choice.h"

namespace kavrolen::app {

std::shared_ptr<PlatformBackend> makeEmptyBackend() {
    return kavrolen::makeEmptyBackend();
}

BackendSelection chooseBackend(const std::optional<std::string>& simulate) {
    const UsbStackKind kind = !simulate             ? UsbStackKind::Live
                              : *simulate == "demo" ? UsbStackKind::Demo
                                                    : UsbStackKind::Fixture;
    UsbStackChoice chosen = chooseUsbStack(kind, simulate.value_or(std::string()));
    BackendSelection selection;
    selection.origin.kind = kind == UsbStackKind::Live   ? StackOrigin::Kind::Live
                            : kind == UsbStackKind::Demo ? StackOrigin::Kind::Demo
                                                         : StackOrigin::Kind::Fixture;
    if (kind == UsbStackKind::Fixture) {
        selection.origin.fixturePath = *simulate;
    }
    if (!chosen.backend) {
        // The window still opens, with an empty device list, and says why.
        selection.backend = makeEmptyBackend();
        selection.note =
            "kavrolen: KAVROLEN_SIMULATE: " + chosen.error + "; the device list stays empty";
        std::string reason = chosen.error;
        // The reader's message starts with the file's name, which the
        // window shows on a line of its own.
        const std::string prefix = selection.origin.fixturePath + ": ";
        if (!selection.origin.fixturePath.empty() && reason.rfind(prefix, 0) == 0) {
            reason.erase(0, prefix.size());
        }
        selection.origin.loadError = reason.empty() ? chosen.error : reason;
        return selection;
    }
    selection.backend = std::move(chosen.backend);
    selection.limitedAccessNotice = std::move(chosen.limitedAccessNotice);
    return selection;
}

BackendSelection chooseBackendFromEnvironment() {
    const char* value = std::getenv("KAVROLEN_SIMULATE");
    return chooseBackend(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
}

}  // namespace kavrolen::app
