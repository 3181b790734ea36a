// SPDX-License-Identifier: Apache-2.0
// The device description of a driver key, from the configuration manager's
// device-node tree.
#include <array>

#include "usb/windows/windows_platform_backend.h"

namespace kavrolen::windows {
namespace {

// The texts of the lookup: at most 1023 UTF-16 units and the terminating zero.
constexpr std::size_t kTextUnits = 1024;

// A registry property of the node as text; false when it cannot be read.
bool readProperty(const WindowsApi& api, DEVINST node, ULONG property, std::u16string& text) {
    // One unit more than the size passed, so the text always ends in zero.
    std::array<WCHAR, kTextUnits + 1> buffer{};
    ULONG length = kTextUnits * sizeof(WCHAR);
    if (api.cmGetDevNodeRegistryProperty(node, property, nullptr, buffer.data(), &length, 0) !=
        CR_SUCCESS) {
        return false;
    }
    text.clear();
    for (std::size_t i = 0; i < kTextUnits && buffer[i] != 0; ++i) {
        text.push_back(static_cast<char16_t>(buffer[i]));
    }
    return true;
}

bool sameKey(const std::u16string& a, std::u16string_view b) {
    // Driver keys are compared as the platform compares names: ordinally,
    // without regard to case.
    return ::CompareStringOrdinal(reinterpret_cast<LPCWCH>(a.data()), static_cast<int>(a.size()),
                                  reinterpret_cast<LPCWCH>(b.data()), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

}  // namespace

WnResult WindowsPlatformBackend::findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                                                  std::u16string& description) {
    constexpr WnResult kFailed = wn_error::kInvalidFunction;
    if (driverKey.empty()) {
        return wn_error::kSuccess;  // no node has an empty driver key
    }
    DEVINST node = 0;
    if (api_.cmLocateDevNode(&node, nullptr, CM_LOCATE_DEVNODE_NORMAL) != CR_SUCCESS) {
        return kFailed;
    }
    // Pre-order, depth first: the node, its children, then its next sibling;
    // past the last sibling, on with the next sibling of the nearest ancestor
    // that has one. The walk ends when it climbs above the root.
    for (;;) {
        std::u16string key;
        if (readProperty(api_, node, CM_DRP_DRIVER, key) && sameKey(key, driverKey)) {
            std::u16string text;
            if (!readProperty(api_, node, CM_DRP_DEVICEDESC, text)) {
                return kFailed;
            }
            description = std::move(text);
            return wn_error::kSuccess;
        }
        DEVINST next = 0;
        CONFIGRET result = api_.cmGetChild(&next, node, 0);
        if (result == CR_SUCCESS) {
            node = next;
            continue;
        }
        if (result != CR_NO_SUCH_DEVNODE) {
            return kFailed;
        }
        for (;;) {
            result = api_.cmGetSibling(&next, node, 0);
            if (result == CR_SUCCESS) {
                node = next;
                break;
            }
            if (result != CR_NO_SUCH_DEVNODE) {
                return kFailed;
            }
            if (api_.cmGetParent(&next, node, 0) != CR_SUCCESS) {
                return wn_error::kSuccess;  // the whole tree is searched: no match
            }
            node = next;
        }
    }
}

}  // namespace kavrolen::windows
