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
    // The prefix must stand at position 0, so a path quoted later in the message is left alone.
    if (path.empty() || error.rfind(path + ":", 0) != 0) {
        return error;
    }
    std::string rest = error.substr(path.size() + 1);
    std::size_t at = 0;
    // Takes the digits from `at` and leaves `at` on the first character after them, so two calls
    // read line and column in turn. In "3:14: syntax error" the first gives "3" and stops at 1,
    // the second starts at 2 and gives "14".
    const auto number = [&] {
        const std::size_t start = at;
        // isdigit is undefined for negative values, which a plain char of a UTF-8 name can have.
        while (at < rest.size() && std::isdigit(static_cast<unsigned char>(rest[at])) != 0) {
            ++at;
        }
        return rest.substr(start, at - start);
    };
    const std::string line = number();
    if (!line.empty() && at < rest.size() && rest[at] == ':') {
        ++at;
        const std::string column = number();
        // Without a column and ": " the message is no position, and it falls through with its
        // digits untouched.
        if (!column.empty() && rest.compare(at, 2, ": ") == 0) {
            return "line " + line + ", column " + column + rest.substr(at);
        }
    }
    if (rest.rfind(' ', 0) == 0) {
        rest.erase(0, 1);
    }
    // A message of nothing but the file name would become empty, so it is given back whole.
    return rest.empty() ? error : rest;
}

constexpr char kSimulateVariable[] = "KAVROLEN_SIMULATE";

// Both the option and the variable end here; namedBy is the word the user typed, repeated in the
// note and the origin.
BackendSelection chooseStack(const StackOption& stack, const std::string& namedBy) {
    UsbStackChoice chosen = chooseUsbStack(stack.kind, stack.fixturePath);
    BackendSelection selection;
    selection.origin.kind = stack.kind == UsbStackKind::Live   ? StackOrigin::Kind::Live
                            : stack.kind == UsbStackKind::Demo ? StackOrigin::Kind::Demo
                                                               : StackOrigin::Kind::Fixture;
    if (stack.kind == UsbStackKind::Fixture) {
        selection.origin.fixturePath = stack.fixturePath;
    }
    selection.origin.namedBy = namedBy;
    if (!chosen.backend) {
        // The window still opens, with an empty device list, and says why.
        selection.backend = makeEmptyBackend();
        selection.note =
            "kavrolen: " + namedBy + ": " + chosen.error + "; the device list stays empty";
        // The note keeps the full error because it stands alone, while the origin has the path in
        // a field of its own.
        selection.origin.loadError = reasonAfterFileName(chosen.error, stack.fixturePath);
        return selection;
    }
    selection.backend = std::move(chosen.backend);
    selection.limitedAccessNotice = std::move(chosen.limitedAccessNotice);
    return selection;
}

}  // namespace

// The match with "demo" is exact: "Demo" is taken as a fixture's path.
BackendSelection chooseBackend(const std::optional<std::string>& simulate) {
    StackOption stack;
    if (simulate) {
        stack.kind = *simulate == "demo" ? UsbStackKind::Demo : UsbStackKind::Fixture;
        if (stack.kind == UsbStackKind::Fixture) {
            stack.fixturePath = *simulate;
        }
    }
    return chooseStack(stack, kSimulateVariable);
}

BackendSelection chooseBackendFromEnvironment() {
    return chooseWindowBackend(std::nullopt, [](const char* name) { return std::getenv(name); });
}

// An option wins outright, and the variable is then not even looked up.
BackendSelection chooseWindowBackend(const std::optional<StackOption>& option,
                                     const std::function<const char*(const char*)>& variable) {
    if (option) {
        return chooseStack(*option, option->kind == UsbStackKind::Demo ? "--demo" : "--simulate");
    }
    const char* value = variable(kSimulateVariable);
    // A std::string must not be built from a null pointer, so an unset variable becomes nullopt.
    return chooseBackend(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
}

}  // namespace kavrolen::app
