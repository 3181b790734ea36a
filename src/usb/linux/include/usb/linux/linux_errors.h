// SPDX-License-Identifier: Apache-2.0
// How the Linux backend turns errno values into the platform's result codes,
// and its debug log.
#pragma once

#include "usb/seam/wn_error.h"

namespace kavrolen {

// EACCES, EPERM -> 5; ENOENT, ENODEV -> 2 (a caller that knows the device
// has gone from its port reports 1167 instead); ETIMEDOUT -> 1460; EPIPE,
// EPROTO, EILSEQ, EIO (a stalled or failed request) -> 31; anything else ->
// 31, with the errno written to the debug log.
WnResult resultFromErrno(int error);

// Writes one line to stderr when the environment variable KAVROLEN_DEBUG is
// set; does nothing otherwise.
void linuxDebugLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace kavrolen
