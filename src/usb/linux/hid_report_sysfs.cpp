// SPDX-License-Identifier: Apache-2.0
#include "usb/linux/hid_report_sysfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "usb/linux/sysfs_file.h"

namespace kavrolen {
namespace {

// The largest report descriptor the HID core keeps is 4096 bytes; a
// descriptor can state at most 65535 (wDescriptorLength).
constexpr std::size_t kLimit = 65535;

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> entries;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            entries.emplace_back(entry->d_name);
        }
        ::closedir(dir);
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

// "1-1:C.I" with I the interface number in decimal (any configuration: only
// the active one has folders).
bool isInterfaceFolder(const std::string& entry, const std::string& name,
                       std::uint8_t interfaceNumber) {
    // Built by appending: GCC 12 misjudges the overlap of `"." + text` at -O3.
    std::string prefix = name;
    prefix += ':';
    std::string suffix(1, '.');
    suffix += std::to_string(interfaceNumber);
    if (entry.size() <= prefix.size() + suffix.size() || entry.rfind(prefix, 0) != 0 ||
        entry.compare(entry.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    const std::string configuration =
        entry.substr(prefix.size(), entry.size() - prefix.size() - suffix.size());
    return std::all_of(configuration.begin(), configuration.end(),
                       [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// "BBBB:VVVV:PPPP.NNNN", four groups of four hexadecimal digits.
bool isHidDeviceFolder(const std::string& entry) {
    if (entry.size() != 19) {
        return false;
    }
    for (std::size_t i = 0; i < entry.size(); ++i) {
        const char expected = i == 4 || i == 9 ? ':' : i == 14 ? '.' : 0;
        if (expected != 0 ? entry[i] != expected
                          : std::isxdigit(static_cast<unsigned char>(entry[i])) == 0) {
            return false;
        }
    }
    return true;
}

int readBytes(const std::string& path, std::vector<std::uint8_t>& data) {
    std::string contents;
    const int error = readSysfsFile(path, kLimit, contents);
    if (error == 0) {
        data.assign(contents.begin(), contents.end());
    }
    return error;
}

}  // namespace

int readSysfsHidReportDescriptor(const std::string& deviceFolder, const std::string& name,
                                 std::uint8_t interfaceNumber, std::vector<std::uint8_t>& data) {
    for (const std::string& interface : entriesOf(deviceFolder)) {
        if (!isInterfaceFolder(interface, name, interfaceNumber)) {
            continue;
        }
        const std::string interfaceFolder = deviceFolder + "/" + interface;
        for (const std::string& hid : entriesOf(interfaceFolder)) {
            if (isHidDeviceFolder(hid)) {
                return readBytes(interfaceFolder + "/" + hid + "/report_descriptor", data);
            }
        }
    }
    return ENOENT;
}

}  // namespace kavrolen
