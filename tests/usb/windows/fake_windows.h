// SPDX-License-Identifier: Apache-2.0
// Stand-ins for the Windows calls of the native backend: a scripted hub
// driver that records every DeviceIoControl and ends each as a test says, a
// SetupAPI device set of host controller interfaces, and a configuration
// manager device-node tree.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "usb/windows/windows_api.h"

namespace kavrolen::windows::test {

// One DeviceIoControl call as the backend made it.
struct IoCall {
    HANDLE device = nullptr;
    DWORD code = 0;
    std::vector<std::uint8_t> input;  // the buffer's bytes when the call was made
    DWORD inSize = 0;
    DWORD outSize = 0;
    bool sameBuffer = false;       // input and output are one buffer
    bool overlappedGiven = false;  // an OVERLAPPED record was passed
    bool eventGiven = false;       // an OVERLAPPED record whose event is a live event handle
};

// How the fake hub driver ends one call.
struct IoAnswer {
    enum class Ending {
        Complete,  // writes the answer, returns TRUE (and signals the event of an
                   // OVERLAPPED record on a handle opened for overlapped I/O)
        Fail,      // returns FALSE with `error`
    };
    IoAnswer() = default;
    IoAnswer(Ending e, DWORD code, std::function<void(std::span<std::uint8_t>)> answer = {},
             std::optional<DWORD> count = std::nullopt)
        : ending(e), error(code), fill(std::move(answer)), returned(count) {}

    Ending ending = Ending::Complete;
    DWORD error = 0;
    // Writes the answer into the buffer (the output of the call).
    std::function<void(std::span<std::uint8_t>)> fill;
    // The byte count DeviceIoControl returns for a completed call, as the hub
    // driver gives it (the whole output buffer when not set). A descriptor
    // request answers the 12-byte header and the bytes the device sent.
    std::optional<DWORD> returned;
};

// A host controller interface of the device set.
struct ControllerInterface {
    std::wstring path;
    DWORD sizeError = ERROR_INSUFFICIENT_BUFFER;  // how the size query fails
    bool detailFails = false;                     // the second detail call fails
};

// A node of the device-node tree; node 1 is the root.
struct DeviceNode {
    DEVINST parent = 0;  // 0 for the root
    std::optional<std::wstring> driverKey;
    std::wstring description;
};

class FakeWindows {
public:
    // The table of stand-ins, bound to this object.
    WindowsApi api();

    // CreateFileW: every path opens unless listed in `missing`, or, when
    // `openResult` is set, unless it gives an error code for the path.
    std::vector<std::wstring> missing;
    std::function<DWORD(const std::wstring& path)> openResult;
    struct Open {
        std::wstring path;
        DWORD access, shareMode, disposition, flags;
        bool securityGiven, templateGiven;
    };
    std::vector<Open> opens;
    std::vector<HANDLE> closed;

    // DeviceIoControl: the answers in order; a call beyond them completes
    // without writing anything. When `hubDriver` is set, it answers instead
    // (and may set `returned`, else the whole output buffer is returned):
    // it gets the path the device was opened by and returns the ending.
    std::deque<IoAnswer> answers;
    std::function<IoAnswer::Ending(const std::wstring& path, DWORD code,
                                   std::span<std::uint8_t> buffer, DWORD& error,
                                   std::optional<DWORD>& returned)>
        hubDriver;
    std::vector<IoCall> calls;

    // SetupAPI.
    bool classDevsFail = false;
    std::vector<ControllerInterface> controllers;
    std::optional<std::pair<DWORD, DWORD>> enumFailsAt;  // member index, error
    const GUID* classGuidAsked = nullptr;
    DWORD classFlagsAsked = 0;
    std::vector<DWORD> interfaceDataSizes;  // cbSize of each SP_DEVICE_INTERFACE_DATA
    std::vector<DWORD> detailSizes;         // cbSize of each detail buffer
    int destroyed = 0;

    // CfgMgr32.
    std::map<DEVINST, DeviceNode> nodes;  // children in the order of their numbers
    bool locateFails = false;
    std::optional<std::pair<DEVINST, CONFIGRET>> childFailsAt;
    std::vector<DEVINST> driverKeysRead;  // the nodes whose driver key was asked for

private:
    std::vector<DEVINST> childrenOf(DEVINST node) const;
};

// A device-node tree of (driver key, description) pairs, every node a child
// of a root that has no driver key.
std::map<DEVINST, DeviceNode> flatTree(
    const std::vector<std::pair<std::wstring, std::wstring>>& keys);

}  // namespace kavrolen::windows::test
