// SPDX-License-Identifier: Apache-2.0
// Result codes of the USB layer: 32-bit Windows error codes, 0 for success.
// The topology logic raises a few of them itself and passes every code a
// backend reports on unchanged, so reports read alike on every platform.
//
// The "Wn" of WnResult, WnDevice and wn_error stands for Windows: the seam
// speaks the Windows hub driver's requests and numbers its results as Windows
// does, whichever platform answers them.
#pragma once

#include <cstdint>

namespace kavrolen {

using WnResult = std::uint32_t;

namespace wn_error {
inline constexpr WnResult kSuccess = 0;
inline constexpr WnResult kInvalidFunction = 1;        // ERROR_INVALID_FUNCTION
inline constexpr WnResult kFileNotFound = 2;           // ERROR_FILE_NOT_FOUND
inline constexpr WnResult kTooManyOpenFiles = 4;       // ERROR_TOO_MANY_OPEN_FILES
inline constexpr WnResult kAccessDenied = 5;           // ERROR_ACCESS_DENIED
inline constexpr WnResult kInvalidHandle = 6;          // ERROR_INVALID_HANDLE
inline constexpr WnResult kNotEnoughMemory = 8;        // ERROR_NOT_ENOUGH_MEMORY
inline constexpr WnResult kBadLength = 24;             // ERROR_BAD_LENGTH
inline constexpr WnResult kGenFailure = 31;            // ERROR_GEN_FAILURE
inline constexpr WnResult kNotSupported = 50;          // ERROR_NOT_SUPPORTED
inline constexpr WnResult kDevNotExist = 55;           // ERROR_DEV_NOT_EXIST
inline constexpr WnResult kInvalidParameter = 87;      // ERROR_INVALID_PARAMETER
inline constexpr WnResult kInsufficientBuffer = 122;   // ERROR_INSUFFICIENT_BUFFER
inline constexpr WnResult kNoData = 232;               // ERROR_NO_DATA
inline constexpr WnResult kDeviceNotConnected = 1167;  // ERROR_DEVICE_NOT_CONNECTED
inline constexpr WnResult kTimeout = 1460;             // ERROR_TIMEOUT
}  // namespace wn_error

}  // namespace kavrolen
