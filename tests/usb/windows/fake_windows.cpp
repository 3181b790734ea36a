// SPDX-License-Identifier: Apache-2.0
#include "fake_windows.h"

#include <algorithm>
#include <cstring>

namespace kavrolen::windows::test {
namespace {

// Handles the fake hands out: never a real one, never INVALID_HANDLE_VALUE.
HANDLE fakeHandle(std::size_t n) {
    return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x10000 + 0x10 * n));
}

bool isLiveEvent(HANDLE event) {
    // A live event can be waited for; the wait (0 ms) must not consume a
    // signal, so a signalled event is set again.
    const DWORD state = WaitForSingleObject(event, 0);
    if (state == WAIT_OBJECT_0) {
        SetEvent(event);
        return true;
    }
    return state == WAIT_TIMEOUT;
}

}  // namespace

std::vector<DEVINST> FakeWindows::childrenOf(DEVINST node) const {
    std::vector<DEVINST> children;
    for (const auto& [id, n] : nodes) {
        if (n.parent == node && id != node) {
            children.push_back(id);
        }
    }
    return children;
}

WindowsApi FakeWindows::api() {
    WindowsApi api;
    api.createFile = [this](LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                            DWORD disposition, DWORD flags, HANDLE templateFile) -> HANDLE {
        opens.push_back({path, access, share, disposition, flags, security != nullptr,
                         templateFile != nullptr});
        const DWORD error = openResult ? openResult(path)
                            : std::find(missing.begin(), missing.end(), path) != missing.end()
                                ? ERROR_FILE_NOT_FOUND
                                : ERROR_SUCCESS;
        if (error != ERROR_SUCCESS) {
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
        return fakeHandle(opens.size());
    };
    api.closeHandle = [this](HANDLE handle) -> BOOL {
        closed.push_back(handle);
        return TRUE;
    };
    api.deviceIoControl = [this](HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out,
                                 DWORD outSize, LPDWORD returned, LPOVERLAPPED overlapped) -> BOOL {
        IoCall call;
        call.device = device;
        call.code = code;
        call.input.assign(static_cast<std::uint8_t*>(in), static_cast<std::uint8_t*>(in) + inSize);
        call.inSize = inSize;
        call.outSize = outSize;
        call.sameBuffer = in == out;
        call.overlappedGiven = overlapped != nullptr;
        call.eventGiven = overlapped != nullptr && overlapped->hEvent != nullptr &&
                          isLiveEvent(overlapped->hEvent);
        calls.push_back(call);
        // As the I/O manager does: the event of an OVERLAPPED record is used
        // only on a handle opened with FILE_FLAG_OVERLAPPED; on any other the
        // call ends when the request does and nothing is signalled.
        bool overlappedHandle = false;
        for (std::size_t i = 0; i < opens.size(); ++i) {
            if (fakeHandle(i + 1) == device) {
                overlappedHandle = (opens[i].flags & FILE_FLAG_OVERLAPPED) != 0;
            }
        }
        const auto signal = [&] {
            if (overlappedHandle && overlapped != nullptr) {
                SetEvent(overlapped->hEvent);
            }
        };
        const std::span<std::uint8_t> buffer(static_cast<std::uint8_t*>(out), outSize);
        IoAnswer answer;
        if (hubDriver) {
            std::size_t index = 0;
            for (std::size_t i = 0; i < opens.size(); ++i) {
                if (fakeHandle(i + 1) == device) {
                    index = i;
                }
            }
            answer.ending =
                hubDriver(opens[index].path, code, buffer, answer.error, answer.returned);
        } else if (!answers.empty()) {
            answer = std::move(answers.front());
            answers.pop_front();
        }
        using Ending = IoAnswer::Ending;
        if (returned != nullptr) {
            *returned = answer.ending == Ending::Complete ? answer.returned.value_or(outSize) : 0;
        }
        switch (answer.ending) {
            case Ending::Complete:
                if (answer.fill) {
                    answer.fill(buffer);
                }
                signal();
                return TRUE;
            case Ending::Fail:
                SetLastError(answer.error);
                return FALSE;
        }
        return FALSE;
    };

    api.setupDiGetClassDevs = [this](const GUID* guid, PCWSTR, HWND, DWORD flags) -> HDEVINFO {
        classGuidAsked = guid;
        classFlagsAsked = flags;
        if (classDevsFail) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        return reinterpret_cast<HDEVINFO>(static_cast<std::uintptr_t>(0x5E7));
    };
    api.setupDiEnumDeviceInterfaces = [this](HDEVINFO, PSP_DEVINFO_DATA, const GUID*, DWORD index,
                                             PSP_DEVICE_INTERFACE_DATA data) -> BOOL {
        interfaceDataSizes.push_back(data->cbSize);
        if (enumFailsAt && enumFailsAt->first == index) {
            SetLastError(enumFailsAt->second);
            return FALSE;
        }
        if (index >= controllers.size()) {
            SetLastError(ERROR_NO_MORE_ITEMS);
            return FALSE;
        }
        data->Reserved = index;
        return TRUE;
    };
    api.setupDiGetDeviceInterfaceDetail =
        [this](HDEVINFO, PSP_DEVICE_INTERFACE_DATA data, PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail,
               DWORD size, PDWORD required, PSP_DEVINFO_DATA) -> BOOL {
        const ControllerInterface& c = controllers.at(data->Reserved);
        const DWORD needed =
            static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath) +
                               (c.path.size() + 1) * sizeof(WCHAR));
        if (detail == nullptr) {
            if (required != nullptr) {
                *required = needed;
            }
            SetLastError(c.sizeError);
            return FALSE;
        }
        detailSizes.push_back(detail->cbSize);
        if (c.detailFails || size < needed) {
            SetLastError(ERROR_INVALID_USER_BUFFER);
            return FALSE;
        }
        std::memcpy(detail->DevicePath, c.path.c_str(), (c.path.size() + 1) * sizeof(WCHAR));
        return TRUE;
    };
    api.setupDiDestroyDeviceInfoList = [this](HDEVINFO) -> BOOL {
        ++destroyed;
        return TRUE;
    };

    api.cmLocateDevNode = [this](PDEVINST node, DEVINSTID_W id, ULONG) -> CONFIGRET {
        if (locateFails || id != nullptr) {
            return CR_FAILURE;
        }
        *node = 1;
        return CR_SUCCESS;
    };
    api.cmGetChild = [this](PDEVINST child, DEVINST node, ULONG) -> CONFIGRET {
        if (childFailsAt && childFailsAt->first == node) {
            return childFailsAt->second;
        }
        const std::vector<DEVINST> children = childrenOf(node);
        if (children.empty()) {
            return CR_NO_SUCH_DEVNODE;
        }
        *child = children.front();
        return CR_SUCCESS;
    };
    api.cmGetSibling = [this](PDEVINST sibling, DEVINST node, ULONG) -> CONFIGRET {
        const auto found = nodes.find(node);
        if (found == nodes.end() || found->second.parent == 0) {
            return CR_NO_SUCH_DEVNODE;
        }
        const std::vector<DEVINST> all = childrenOf(found->second.parent);
        const auto at = std::find(all.begin(), all.end(), node);
        if (at == all.end() || at + 1 == all.end()) {
            return CR_NO_SUCH_DEVNODE;
        }
        *sibling = *(at + 1);
        return CR_SUCCESS;
    };
    api.cmGetParent = [this](PDEVINST parent, DEVINST node, ULONG) -> CONFIGRET {
        const auto found = nodes.find(node);
        if (found == nodes.end() || found->second.parent == 0) {
            return CR_NO_SUCH_DEVNODE;
        }
        *parent = found->second.parent;
        return CR_SUCCESS;
    };
    api.cmGetDevNodeRegistryProperty = [this](DEVINST node, ULONG property, PULONG type,
                                              PVOID buffer, PULONG length,
                                              ULONG flags) -> CONFIGRET {
        const auto found = nodes.find(node);
        if (found == nodes.end() || type != nullptr || flags != 0) {
            return CR_INVALID_DEVNODE;
        }
        std::wstring value;
        if (property == CM_DRP_DRIVER) {
            driverKeysRead.push_back(node);
            if (!found->second.driverKey) {
                return CR_NO_SUCH_VALUE;
            }
            value = *found->second.driverKey;
        } else if (property == CM_DRP_DEVICEDESC) {
            value = found->second.description;
        } else {
            return CR_NO_SUCH_VALUE;
        }
        const ULONG bytes = static_cast<ULONG>((value.size() + 1) * sizeof(WCHAR));
        if (*length < bytes) {
            *length = bytes;
            return CR_BUFFER_SMALL;
        }
        std::memcpy(buffer, value.c_str(), bytes);
        *length = bytes;
        return CR_SUCCESS;
    };
    return api;
}

std::map<DEVINST, DeviceNode> flatTree(
    const std::vector<std::pair<std::wstring, std::wstring>>& keys) {
    std::map<DEVINST, DeviceNode> nodes;
    nodes[1] = DeviceNode{0, std::nullopt, L"root"};
    DEVINST next = 2;
    for (const auto& [key, description] : keys) {
        nodes[next++] = DeviceNode{1, key, description};
    }
    return nodes;
}

}  // namespace kavrolen::windows::test
