// SPDX-License-Identifier: Apache-2.0
#include "cli/stack_session.h"

#include <ostream>

#include "usb/platform_stack_model.h"

namespace kavrolen::cli {

// Takes a command from its backend choice to an enumerated topology and a node selection.
// enumerateChosen picks the stack, gives the topology its backend, wrapped in a serial masking
// model if the caller asks for one, and enumerates. The caller passes that model on to
// selectUnmasked, which lifts the masking while nodes are chosen. When the selection is empty,
// emptySelectionFails writes the message and decides whether it counts as a failure.
UsbStackChoice chooseStack(const BackendChoice& choice) {
    const UsbStackKind kind = choice.kind == BackendChoice::Kind::Demo ? UsbStackKind::Demo
                              : choice.kind == BackendChoice::Kind::SimulatedFile
                                  ? UsbStackKind::Fixture
                                  : UsbStackKind::Live;
    return chooseUsbStack(kind, choice.fixturePath, choice.sysRoot, choice.devRoot);
}

std::shared_ptr<UsbStackModel> modelOf(const UsbStackChoice& chosen) {
    return chosen.model ? chosen.model : std::make_shared<PlatformStackModel>(chosen.backend);
}

bool enumerateChosen(const BackendChoice& choice, CommandStreams streams, UsbTopology& topology,
                     std::shared_ptr<SerialMaskingStackModel>* masking,
                     EnumerationOptions options) {
    UsbStackChoice chosen = chooseStack(choice);
    // A null backend is the sign of failure; the topology is left as it was.
    if (!chosen.backend) {
        streams.err << "kavrolen-cli: " << chosen.error << "\n";
        return false;
    }
    if (masking != nullptr) {
        *masking = std::make_shared<SerialMaskingStackModel>(modelOf(chosen));
        topology.setBackend(std::make_shared<HubDriverBackend>(*masking));
    } else {
        topology.setBackend(chosen.backend);
    }
    topology.enumerate(options);
    if (const std::string notice = chosen.limitedAccessNotice(); !notice.empty()) {
        streams.err << "kavrolen-cli: " << notice << "\n";
    }
    return true;
}

std::vector<SelectedNode> selectUnmasked(UsbTopology& topology, const DeviceSelector& selector,
                                         SelectionScope scope,
                                         const std::shared_ptr<SerialMaskingStackModel>& masking) {
    // Filters have to match the real serial numbers, so pass-through covers selectNodes and ends
    // before the caller reads the nodes. A null model means nothing is masked.
    if (masking) {
        masking->setPassThrough(true);
    }
    std::vector<SelectedNode> nodes = selectNodes(topology, selector, scope);
    if (masking) {
        masking->setPassThrough(false);
    }
    return nodes;
}

bool emptySelectionFails(CommandStreams streams, const char* command, const UsbTopology& topology,
                         const DeviceSelector& selector) {
    // Asking for everything on an empty stack gets a notice, not a failure; filters that match
    // nothing do fail.
    if (selector.all && !selector.hasFilters()) {
        streams.err << "kavrolen-cli: No USB devices available.\n";
        return false;
    }
    streams.err << "kavrolen-cli: " << command << ": " << noMatchMessage(topology, selector)
                << "\n";
    return true;
}

}  // namespace kavrolen::cli
