// SPDX-License-Identifier: Apache-2.0
#include "usb/linux/linux_model_parts.h"

#include <sys/stat.h>

namespace kavrolen::linux_model {

std::u16string ascii16(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

// The bus number of a root hub's or a device's sysfs name.
std::optional<unsigned> busOf(const std::string& name) {
    if (const auto bus = sysfs::parseRootHubName(name)) {
        return bus;
    }
    return sysfs::parseDeviceName(name);
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The "speed" attribute in kbit/s: "1.5" is 1500, "480" is 480000.
std::optional<std::uint32_t> speedInKbps(std::string_view text) {
    text = sysfs::attributeValue(text);
    if (text == "1.5") {
        return 1500;
    }
    const auto megabits = sysfs::parseDecimal(text);
    if (!megabits || *megabits > 4000000) {
        return std::nullopt;
    }
    return *megabits * 1000;
}

// The active configuration set among those the kernel kept.
const std::vector<std::uint8_t>* activeConfiguration(const sysfs::DescriptorSets& sets,
                                                     std::uint8_t value) {
    for (const auto& set : sets.configurations) {
        if (set.size() >= 9 && set[5] == value) {
            return &set;
        }
    }
    return nullptr;
}

}  // namespace kavrolen::linux_model
