// SPDX-License-Identifier: Apache-2.0
// What the units of LinuxUsbStackModel share and nothing else uses: the
// picture of sysfs an enumeration reads, a device's usbfs session, and the
// helpers and limits of more than one unit. Its units are
// linux_sysfs_picture.cpp (the picture, the nodes and the hubs' answers),
// linux_usbfs_answers.cpp (descriptor requests through the usbfs nodes),
// linux_node_names.cpp (descriptions and identities) and linux_model_parts.cpp
// (the shared helpers).
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "usb/linux/linux_usb_stack_model.h"
#include "usb/linux/sysfs_text.h"
#include "usb/linux/usbfs_control.h"

namespace kavrolen {
namespace linux_model {

// How long a usbfs control transfer may take.
inline constexpr std::chrono::milliseconds kTransferTimeout{500};
// The most read of a sysfs attribute that holds text.
inline constexpr std::size_t kTextLimit = 64 * 1024;

// ASCII text as UTF-16.
std::u16string ascii16(std::string_view text);

// The bus number of a root hub's or a device's sysfs name.
std::optional<unsigned> busOf(const std::string& name);

// Whether `path` names a folder (following links).
bool isDirectory(const std::string& path);

// The "speed" attribute in kbit/s: "1.5" is 1500, "480" is 480000.
std::optional<std::uint32_t> speedInKbps(std::string_view text);

// The active configuration set among those the kernel kept.
const std::vector<std::uint8_t>* activeConfiguration(const sysfs::DescriptorSets& sets,
                                                     std::uint8_t value);

}  // namespace linux_model

// What sysfs held when the picture was taken: the names of
// bus/usb/devices, each resolved to its folder once; attributes, folder
// listings and driver links as they are first read.
struct LinuxUsbStackModel::Picture {
    int listError = 0;
    std::vector<std::string> names;              // root hubs by bus number, then devices
    std::map<std::string, std::string> folders;  // name -> absolute folder

    struct File {
        int error = 0;
        std::string contents;
    };
    mutable std::mutex mutex;
    // By absolute path. Hashed: the paths share long prefixes, which an
    // ordered map compares again at every step of a lookup.
    mutable std::unordered_map<std::string, File> files;
    mutable std::unordered_map<std::string, std::vector<std::string>> listings;
    mutable std::unordered_map<std::string, std::string> drivers;
    // The node of each driver key (folded by foldAsciiCase): its name and
    // whether the key is its controller's. Made at the first lookup; of two
    // nodes with one key, the first of `names` (a root hub's controller
    // before the root hub) answers.
    struct KeyedNode {
        std::string name;
        bool controller = false;
    };
    mutable std::once_flag keysMade;
    mutable std::map<std::u16string, KeyedNode> nodeByKey;

    // The value `cache` holds for `key`, read by `read` the first time it is
    // asked for (outside the lock: the first value kept is the one given).
    // Nothing is taken out of a cache while the picture lives, so the value
    // stays where it is.
    template <typename Value, typename Read>
    const Value& cached(std::unordered_map<std::string, Value>& cache, const std::string& key,
                        Read read) const {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (const auto found = cache.find(key); found != cache.end()) {
                return found->second;
            }
        }
        Value value = read();
        std::lock_guard<std::mutex> lock(mutex);
        return cache.emplace(key, std::move(value)).first->second;
    }
};

// A device's usbfs node, opened at most once per picture.
struct LinuxUsbStackModel::Session {
    std::mutex mutex;
    int openError = 0;
    // The node holds another device than the picture's, or a transfer found
    // the device gone.
    bool gone = false;
    std::unique_ptr<UsbfsDevice> device;
    // What the device answered, by wValue, wIndex and wLength: its answers
    // do not change while it stays attached. Failures are not kept.
    std::map<std::tuple<std::uint16_t, std::uint16_t, std::uint16_t>, std::vector<std::uint8_t>>
        answers;
};

}  // namespace kavrolen
