// SPDX-License-Identifier: Apache-2.0
// The command-line options by which both front ends choose the USB stack
// they read: --demo, or --simulate FILE (also written --simulate=FILE), one
// of them and once.
#pragma once

#include <optional>
#include <string>

#include "usb/choice/usb_stack_choice.h"

namespace kavrolen {

struct StackOption {
    UsbStackKind kind = UsbStackKind::Live;
    // The JSON fixture of UsbStackKind::Fixture.
    std::string fixturePath;
};

enum class StackOptionRead {
    NotOne,  // the argument is no stack option
    Read,    // taken into `chosen`
    Error,   // a stack option that cannot be taken; `error` says why
};

// Reads the argument argv[at]. A "--simulate" followed by its file takes both
// and leaves `at` on the file. `chosen` holds the stack an earlier option
// chose; a second choice is an error, as is "--simulate" without a file or
// with an empty name.
StackOptionRead readStackOption(int argc, const char* const* argv, int& at,
                                std::optional<StackOption>& chosen, std::string& error);

}  // namespace kavrolen
