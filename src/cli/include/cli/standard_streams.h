// SPDX-License-Identifier: Apache-2.0
// The standard streams as the commands use them: bytes in, bytes out.
#pragma once

namespace kavrolen::cli {

// Puts stdin, stdout and stderr into binary mode where the platform has a
// text mode (Windows), so that reports keep their CR LF line ends unchanged
// (not CR CR LF) and binary descriptor input on stdin is read whole (not up
// to a 0x1A byte, with CR LF turned into LF). Elsewhere it does nothing.
void useBinaryStandardStreams();

}  // namespace kavrolen::cli
