// SPDX-License-Identifier: Apache-2.0
// The one place where the window picks the USB stack it reads.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "usb/choice/stack_option.h"
#include "usb/seam/platform_backend.h"

namespace kavrolen::app {

// Which USB stack the window shows, for its title and for the user's
// messages; a live stack is the only one that tells of plugs and unplugs.
struct StackOrigin {
    enum class Kind { Live, Demo, Fixture };
    Kind kind = Kind::Live;
    // A fixture: the file KAVROLEN_SIMULATE or --simulate names.
    std::string fixturePath;
    // What named the simulated stack, for the user's messages:
    // "KAVROLEN_SIMULATE" or "--simulate".
    std::string namedBy;
    // A fixture that cannot be read: the reason, without the file's name in
    // front (the window then shows an empty stack).
    std::string loadError;
};

struct BackendSelection {
    // Never null: a stack without controllers when nothing else can be had.
    std::shared_ptr<PlatformBackend> backend;
    // A line for stderr when the choice fell short (fixture unreadable, no
    // live backend in this build); empty otherwise.
    std::string note;
    // After an enumeration: the sentence to show once when the stack could be
    // read only in part (no access to the devices themselves); null or an
    // empty text otherwise.
    std::function<std::string()> limitedAccessNotice;
    StackOrigin origin;
};

// `simulate` is the value of KAVROLEN_SIMULATE, nothing when it is unset:
// "demo" selects the built-in demo stack, any other value names a JSON
// fixture of a simulated stack; without it the live stack is read.
BackendSelection chooseBackend(const std::optional<std::string>& simulate);

// Reads KAVROLEN_SIMULATE and chooses.
BackendSelection chooseBackendFromEnvironment();

// The stack the command line chose (--demo, --simulate FILE); without one,
// the one KAVROLEN_SIMULATE names, read through `variable`; without that, the
// live stack.
BackendSelection chooseWindowBackend(const std::optional<StackOption>& option,
                                     const std::function<const char*(const char*)>& variable);

}  // namespace kavrolen::app
