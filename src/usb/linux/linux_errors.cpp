// SPDX-License-Identifier: Apache-2.0
#include "usb/linux/linux_errors.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kavrolen {

WnResult resultFromErrno(int error) {
    switch (error) {
        case 0:
            return wn_error::kSuccess;
        case EACCES:
        case EPERM:
            return wn_error::kAccessDenied;
        case ENOENT:
        case ENODEV:
            return wn_error::kFileNotFound;
        case ETIMEDOUT:
            return wn_error::kTimeout;
        case EPIPE:
        case EPROTO:
        case EILSEQ:
        case EIO:
            return wn_error::kGenFailure;
        default:
            linuxDebugLog("usb: unexpected errno %d (%s)", error, std::strerror(error));
            return wn_error::kGenFailure;
    }
}

void linuxDebugLog(const char* format, ...) {
    static const bool enabled = std::getenv("KAVROLEN_DEBUG") != nullptr;
    if (!enabled) {
        return;
    }
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("kavrolen: ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
}

}  // namespace kavrolen
