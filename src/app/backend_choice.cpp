// SPDX-License-Identifier: Apache-2.0
#include "app/backend_choice.h"

#include <cctype>
#include <cstdlib>

#include "usb/choice/usb_stack_choice.h"

namespace kavrolen::app {
namespace {

// The reader's message without the file's name in front, which the window
// shows on a line of its own: "F: cannot read F: No such file or directory"
// becomes "cannot read F: ...", "F:3:14: syntax error" becomes "line 3,
// column 14: syntax error".
std::string reasonAfterFileName(const std::string& error, const std::string& path) {
    if (path.empty() || error.rfind(path + ":", 0) != 0) {
        return error;
    }
    std::string rest = error.substr(path.size() + 1);
    std::size_t at = 0;
    const auto number = [&] {
        const std::size_t start = at;
        while (at < rest.size() && std::isdigit(static_cast<unsigned char>(rest[at])) != 0) {
            ++at;
        }
        return rest.substr(start, at - start);
    };
    const std::string line = number();
    if (!line.empty() && at < rest.size() && rest[at] == ':') {
        ++at;
        const std::string column = number();
        if (!column.empty() && rest.compare(at, 2, ": ") == 0) {
            return "line " + line + ", column " + column + rest.substr(at);
        }
    }
    if (rest.rfind(' ', 0) == 0) {
        rest.erase(0, 1);
    }
    return rest.empty() ? error : rest;
}

}  // namespace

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
        selection.origin.loadError =
            reasonAfterFileName(chosen.error, simulate.value_or(std::string()));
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
