// SPDX-License-Identifier: Apache-2.0
// The standard streams as the commands use them: bytes in, bytes out.
#pragma once

#include <string>
#include <vector>

namespace kavrolen::cli {

// Puts stdin, stdout and stderr into binary mode where the platform has a
// text mode (Windows), so that reports keep their CR LF line ends unchanged
// (not CR CR LF) and binary descriptor input on stdin is read whole (not up
// to a 0x1A byte, with CR LF turned into LF). Elsewhere it does nothing.
void useBinaryStandardStreams();

// The program's arguments (argv[0] first) as UTF-8. On Windows they are taken
// from the UTF-16 command line (GetCommandLineW, split as the C runtime
// splits it) and converted here, once: argv holds them in the ANSI code page,
// which cannot hold every file name. Elsewhere argv as it is.
std::vector<std::string> programArguments(int argc, char** argv);

}  // namespace kavrolen::cli
