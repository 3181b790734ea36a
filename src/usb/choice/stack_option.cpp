// SPDX-License-Identifier: Apache-2.0
#include "usb/choice/stack_option.h"

#include <string_view>

namespace kavrolen {

StackOptionRead readStackOption(int argc, const char* const* argv, int& at,
                                std::optional<StackOption>& chosen, std::string& error) {
    static constexpr std::string_view kSimulate = "--simulate";
    const std::string_view arg = argv[at];
    StackOption option;
    if (arg == "--demo") {
        option.kind = UsbStackKind::Demo;
    } else if (arg == kSimulate) {
        option.kind = UsbStackKind::Fixture;
        if (at + 1 < argc) {
            option.fixturePath = argv[++at];
        }
    } else if (arg.substr(0, kSimulate.size() + 1) == "--simulate=") {
        option.kind = UsbStackKind::Fixture;
        option.fixturePath = std::string(arg.substr(kSimulate.size() + 1));
    } else {
        return StackOptionRead::NotOne;
    }
    // A missing name and an empty one alike: nothing is read.
    if (option.kind == UsbStackKind::Fixture && option.fixturePath.empty()) {
        error = "--simulate needs a fixture file";
        return StackOptionRead::Error;
    }
    if (chosen) {
        error = "choose one stack: --simulate FILE or --demo, once";
        return StackOptionRead::Error;
    }
    chosen = std::move(option);
    return StackOptionRead::Read;
}

}  // namespace kavrolen
