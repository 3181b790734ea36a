// SPDX-License-Identifier: Apache-2.0
// The parsers of sysfs attribute text and of the binary "descriptors"
// attribute, over arbitrary bytes. The first byte picks the parser; the rest
// is the attribute's content, copied to a buffer of its exact size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

#include "base/utf_text.h"
#include "usb/linux/sysfs_text.h"
#include "usb/seam/string_descriptor.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavrolen::sysfs;
    if (size == 0) {
        return 0;
    }
    const std::size_t n = size - 1;
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[n == 0 ? 1 : n]);
    std::copy(data + 1, data + size, exact.get());
    const std::string_view text(reinterpret_cast<const char*>(exact.get()), n);
    const std::span<const std::uint8_t> bytes(exact.get(), n);
    switch (data[0] % 10) {
        case 0:
            (void)parseRootHubName(text);
            break;
        case 1:
            (void)parseDeviceName(text);
            break;
        case 2:
            (void)isInterfaceName(text, "1-2.3", data[0] / 10);
            break;
        case 3:
            (void)parseDecimal(attributeValue(text));
            break;
        case 4:
            (void)parseHex(attributeValue(text));
            break;
        case 5:
            (void)parseSpeed(attributeValue(text));
            break;
        case 6:
            (void)parseConfigurationValue(attributeValue(text));
            break;
        case 7:
            (void)kavrolen::makeStringDescriptor(kavrolen::utf8ToUtf16(text));
            break;
        case 8: {
            const auto sets = splitDescriptors(bytes);
            if (sets) {
                for (const auto& set : sets->configurations) {
                    (void)totalLength(set);
                    forEachDescriptor(
                        std::span<const std::uint8_t>(set),
                        [](std::span<const std::uint8_t> d) { (void)d[d.size() - 1]; });
                }
            }
            break;
        }
        default:
            forEachDescriptor(bytes,
                              [](std::span<const std::uint8_t> d) { (void)d[d.size() - 1]; });
            break;
    }
    return 0;
}
