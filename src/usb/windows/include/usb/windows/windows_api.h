// SPDX-License-Identifier: Apache-2.0
// The Windows calls the native backend makes, as a table of functions: the
// system's own by default, or a test's stand-ins, so that the requests the
// backend builds can be checked without a USB host controller. The stand-ins
// report failures as the system does, through SetLastError.
#pragma once

// windows.h first, then the headers that build on it.
// clang-format off
#include <windows.h>
#include <winioctl.h>
#include <cfgmgr32.h>
#include <setupapi.h>
// clang-format on

#include <functional>

namespace kavrolen::windows {

struct WindowsApi {
    // kernel32
    std::function<HANDLE(LPCWSTR path, DWORD access, DWORD shareMode,
                         LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
                         HANDLE templateFile)>
        createFile;
    std::function<BOOL(HANDLE device, DWORD controlCode, LPVOID in, DWORD inSize, LPVOID out,
                       DWORD outSize, LPDWORD returned, LPOVERLAPPED overlapped)>
        deviceIoControl;
    std::function<BOOL(HANDLE handle)> closeHandle;

    // setupapi: the device interfaces of the host controllers
    std::function<HDEVINFO(const GUID* classGuid, PCWSTR enumerator, HWND parent, DWORD flags)>
        setupDiGetClassDevs;
    std::function<BOOL(HDEVINFO set, PSP_DEVINFO_DATA device, const GUID* classGuid, DWORD index,
                       PSP_DEVICE_INTERFACE_DATA data)>
        setupDiEnumDeviceInterfaces;
    std::function<BOOL(HDEVINFO set, PSP_DEVICE_INTERFACE_DATA data,
                       PSP_DEVICE_INTERFACE_DETAIL_DATA_W detail, DWORD detailSize,
                       PDWORD requiredSize, PSP_DEVINFO_DATA device)>
        setupDiGetDeviceInterfaceDetail;
    std::function<BOOL(HDEVINFO set)> setupDiDestroyDeviceInfoList;

    // cfgmgr32: the device-node tree
    std::function<CONFIGRET(PDEVINST node, DEVINSTID_W deviceId, ULONG flags)> cmLocateDevNode;
    std::function<CONFIGRET(PDEVINST related, DEVINST node, ULONG flags)> cmGetChild;
    std::function<CONFIGRET(PDEVINST related, DEVINST node, ULONG flags)> cmGetSibling;
    std::function<CONFIGRET(PDEVINST related, DEVINST node, ULONG flags)> cmGetParent;
    std::function<CONFIGRET(DEVINST node, ULONG property, PULONG type, PVOID buffer, PULONG length,
                            ULONG flags)>
        cmGetDevNodeRegistryProperty;
};

// The table of the system's functions.
WindowsApi systemWindowsApi();

}  // namespace kavrolen::windows
