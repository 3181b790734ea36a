// SPDX-License-Identifier: Apache-2.0
// What the device commands do first: open the USB stack the options chose,
// enumerate it, and say what an empty selection means.
#pragma once

#include <memory>

#include "cli/cli_commands.h"
#include "cli/device_selector.h"
#include "usb/choice/usb_stack_choice.h"
#include "usb/usb_topology.h"

namespace kavrolen::cli {

// The stack `choice` names (the live one, the demo or a fixture).
UsbStackChoice chooseStack(const BackendChoice& choice);

// Enumerates the chosen stack into `topology`, with the limited-access notice
// on stderr where it applies; false (with the reason on stderr) when no stack
// can be reached. `scope` keeps the stack's backend chosen.
bool enumerateChosen(const BackendChoice& choice, CommandStreams streams,
                     std::unique_ptr<ScopedPlatformBackend>& scope, UsbTopology& topology);

// For a selection that chose nothing: a plain 'all' on a stack without
// devices says "No USB devices available." and is no failure (false); any
// other selector says what nothing matched, for `command`, and is one (true).
bool emptySelectionFails(CommandStreams streams, const char* command, const UsbTopology& topology,
                         const DeviceSelector& selector);

}  // namespace kavrolen::cli
