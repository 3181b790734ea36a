// SPDX-License-Identifier: Apache-2.0
#include "cli/stack_session.h"

#include <ostream>

namespace kavrolen::cli {

UsbStackChoice chooseStack(const BackendChoice& choice) {
    const UsbStackKind kind = choice.kind == BackendChoice::Kind::Demo ? UsbStackKind::Demo
                              : choice.kind == BackendChoice::Kind::SimulatedFile
                                  ? UsbStackKind::Fixture
                                  : UsbStackKind::Live;
    return chooseUsbStack(kind, choice.fixturePath, choice.sysRoot, choice.devRoot);
}

bool enumerateChosen(const BackendChoice& choice, CommandStreams streams,
                     std::unique_ptr<ScopedPlatformBackend>& scope, UsbTopology& topology) {
    UsbStackChoice chosen = chooseStack(choice);
    if (!chosen.backend) {
        streams.err << "kavrolen-cli: " << chosen.error << "\n";
        return false;
    }
    scope = std::make_unique<ScopedPlatformBackend>(chosen.backend);
    topology.enumerate();
    if (const std::string notice = chosen.limitedAccessNotice(); !notice.empty()) {
        streams.err << "kavrolen-cli: " << notice << "\n";
    }
    return true;
}

bool emptySelectionFails(CommandStreams streams, const char* command, const UsbTopology& topology,
                         const DeviceSelector& selector) {
    if (selector.all && !selector.busDeviceText && !selector.vendorProductText) {
        streams.err << "kavrolen-cli: No USB devices available.\n";
        return false;
    }
    streams.err << "kavrolen-cli: " << command << ": " << noMatchMessage(topology, selector)
                << "\n";
    return true;
}

}  // namespace kavrolen::cli
