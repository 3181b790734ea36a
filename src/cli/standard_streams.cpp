// SPDX-License-Identifier: Apache-2.0
#include "cli/standard_streams.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

namespace kavrolen::cli {

void useBinaryStandardStreams() {
#if defined(_WIN32)
    (void)::_setmode(::_fileno(stdin), _O_BINARY);
    (void)::_setmode(::_fileno(stdout), _O_BINARY);
    (void)::_setmode(::_fileno(stderr), _O_BINARY);
#endif
}

}  // namespace kavrolen::cli
