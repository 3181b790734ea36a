// SPDX-License-Identifier: Apache-2.0
// The bytes of named symbols of an ELF file (an object file, an executable, a
// firmware image), read through libelf.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "firmware/named_bytes.h"

namespace kavrolen::firmware {

// True when the content starts with the ELF magic (0x7F 'E' 'L' 'F').
bool looksLikeElf(std::string_view content);

// False in a build without libelf (the Windows build), where readElfSymbols
// only says so.
bool elfInputAvailable();

// Reads each named symbol's bytes, in the order given: its size from the
// symbol table, its bytes from its section. A symbol that is missing, has no
// bytes in the file (undefined, absolute, common, size 0, or in a section
// without contents such as .bss), or lies outside its section is an error;
// so is one name given to two different symbols. Returns the first error.
std::optional<std::string> readElfSymbols(std::string_view content,
                                          const std::vector<std::string>& symbols,
                                          std::vector<NamedBytes>& out);

}  // namespace kavrolen::firmware
