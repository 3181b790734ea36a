// SPDX-License-Identifier: Apache-2.0
// Reads arbitrary bytes as the firmware inputs of decode and check --decode:
// the low two bits of the first byte pick a C source (every byte array, or the
// array 'd' alone), an Intel HEX or an S-record image; bit 2 reads the bytes
// as an ELF file for the symbols 'd' and 'desc_device' as well. For the images
// the next four bytes give the address (little-endian) and the two after them
// the length of the range (at most 4096 bytes); the rest is the input, copied
// into a buffer of its exact size so that AddressSanitizer sees any read one
// byte past its end.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "firmware/c_arrays.h"
#include "firmware/elf_symbols.h"
#include "firmware/image_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavrolen::firmware;
    if (size < 7) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const std::uint64_t at = data[1] | (std::uint64_t(data[2]) << 8) |
                             (std::uint64_t(data[3]) << 16) | (std::uint64_t(data[4]) << 24);
    const std::uint64_t length = 1 + ((data[5] | (std::uint64_t(data[6]) << 8)) % 4096);
    const std::size_t n = size - 7;
    std::unique_ptr<char[]> exact(new char[n == 0 ? 1 : n]);
    std::copy(data + 7, data + size, exact.get());
    const std::string_view input(exact.get(), n);

    std::vector<NamedBytes> arrays;
    std::vector<std::uint8_t> bytes;
    switch (mode & 0x03) {
        case 0:
            (void)readSourceArrays(input, {}, arrays);
            break;
        case 1:
            (void)readSourceArrays(input, {"d"}, arrays);
            break;
        case 2:
            (void)readImageRange(input, RecordFormat::IntelHex, at, length, bytes);
            break;
        default:
            (void)readImageRange(input, RecordFormat::SRecord, at, length, bytes);
            break;
    }
    if ((mode & 0x04) != 0) {
        std::vector<NamedBytes> symbols;
        (void)readElfSymbols(input, {"d", "desc_device"}, symbols);
    }
    return 0;
}
