// SPDX-License-Identifier: Apache-2.0
#include "usb/windows/windows_api.h"

namespace kavrolen::windows {

WindowsApi systemWindowsApi() {
    WindowsApi api;
    api.createFile = ::CreateFileW;
    api.deviceIoControl = ::DeviceIoControl;
    api.closeHandle = ::CloseHandle;
    api.setupDiGetClassDevs = ::SetupDiGetClassDevsW;
    api.setupDiEnumDeviceInterfaces = ::SetupDiEnumDeviceInterfaces;
    api.setupDiGetDeviceInterfaceDetail = ::SetupDiGetDeviceInterfaceDetailW;
    api.setupDiDestroyDeviceInfoList = ::SetupDiDestroyDeviceInfoList;
    api.cmLocateDevNode = ::CM_Locate_DevNodeW;
    api.cmGetChild = ::CM_Get_Child;
    api.cmGetSibling = ::CM_Get_Sibling;
    api.cmGetParent = ::CM_Get_Parent;
    api.cmGetDevNodeRegistryProperty = ::CM_Get_DevNode_Registry_PropertyW;
    return api;
}

}  // namespace kavrolen::windows
