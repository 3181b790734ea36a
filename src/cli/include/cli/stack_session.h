// SPDX-License-Identifier: Apache-2.0
// What the device commands do first: open the USB stack the options chose,
// enumerate it, and say what an empty selection means.
#pragma once

#include <memory>

#include "cli/cli_commands.h"
#include "cli/device_selector.h"
#include "usb/choice/usb_stack_choice.h"
#include "usb/serial_masking_model.h"
#include "usb/usb_topology.h"

namespace kavrolen::cli {

// The stack `choice` names (the live one, the demo or a fixture).
UsbStackChoice chooseStack(const BackendChoice& choice);

// The model behind a chosen stack, for what wraps it: the stack's own, or
// one that asks its backend request by request.
std::shared_ptr<UsbStackModel> modelOf(const UsbStackChoice& chosen);

// Enumerates the chosen stack into `topology`, with the limited-access notice
// on stderr where it applies; false (with the reason on stderr) when no stack
// can be reached. The topology keeps the stack's backend. With `masking`
// (--mask-serials) every answer passes through a SerialMaskingStackModel,
// which *masking then holds. `options` are the enumeration's.
bool enumerateChosen(const BackendChoice& choice, CommandStreams streams, UsbTopology& topology,
                     std::shared_ptr<SerialMaskingStackModel>* masking = nullptr,
                     EnumerationOptions options = {});

// The chosen nodes, with the serial numbers unmasked while the selector
// reads them (so that --serial finds a masked device by its own serial).
std::vector<SelectedNode> selectUnmasked(UsbTopology& topology, const DeviceSelector& selector,
                                         SelectionScope scope,
                                         const std::shared_ptr<SerialMaskingStackModel>& masking);

// For a selection that chose nothing: a plain 'all' on a stack without
// devices says "No USB devices available." and is no failure (false); any
// other selector says what nothing matched, for `command`, and is one (true).
bool emptySelectionFails(CommandStreams streams, const char* command, const UsbTopology& topology,
                         const DeviceSelector& selector);

}  // namespace kavrolen::cli
