// SPDX-License-Identifier: Apache-2.0
// Writing a file the user named: a saved report, `report -o`, a capture. The
// program often runs as root, so the name may be anything: a device node, a
// FIFO, a symbolic link, a file of someone else's.
#pragma once

#include <string>
#include <string_view>

namespace kavrolen {

// Writes `bytes` to `path`. Returns true, or false with `reason` in the
// platform's words ("No space left on device").
//
// - A regular file (or a name that does not exist yet) is written whole or not
//   at all: into a new file with a unique name beside it (mkstemp; its name is
//   the target's, cut short where the unique part would not fit), which then
//   replaces it. An existing file the user may not write is refused
//   ("Permission denied") as opening it for writing would refuse it, though
//   the folder would allow the replacement. A symbolic link is followed to its target, which is the
//   file replaced (the link stays a link); an existing target keeps its mode and, where the writer
//   may set them, its owner and group. A failure leaves the old file as it was and nothing else
//   behind.
// - Anything else that exists (a character device such as /dev/null, a FIFO,
//   /dev/stdout) is opened and written in place, never replaced.
// - A folder is refused ("Is a directory"), and so is an empty name.
// On Windows `path` is UTF-8 and opened by its UTF-16 form. A device (NUL,
// CON, a named pipe) is written in place; anything else is written to a new
// file beside the target, which then replaces it.
bool writeOutputFile(const std::string& path, std::string_view bytes, std::string& reason);

}  // namespace kavrolen
