// SPDX-License-Identifier: Apache-2.0
// Bytes read from a firmware's source or image under the name they have there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kavrolen::firmware {

struct NamedBytes {
    std::string name;      // the array's or symbol's name
    std::size_t line = 0;  // in a source file, the line of the name (from 1); else 0
    std::vector<std::uint8_t> bytes;
};

}  // namespace kavrolen::firmware
