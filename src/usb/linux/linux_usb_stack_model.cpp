// SPDX-License-Identifier: Apache-2.0
#include "usb/linux/linux_usb_stack_model.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "base/utf_text.h"
#include "usb/linux/hid_report_sysfs.h"
#include "usb/linux/linux_errors.h"
#include "usb/linux/sysfs_file.h"
#include "usb/seam/node_identity.h"
#include "usb/seam/string_descriptor.h"
#include "usb/seam/usb_ioctl.h"

namespace kavrolen {
namespace {

constexpr std::u16string_view kNodePrefix = u"\\\\.\\";
constexpr std::string_view kControllerPrefix = "usbhc";
constexpr std::chrono::milliseconds kTransferTimeout{500};
constexpr std::size_t kTextLimit = 64 * 1024;
// USB_CONNECTION_STATUS DeviceFailedEnumeration: something is attached but
// what it is could not be read.
constexpr std::uint32_t kDeviceFailedEnumeration = 2;

// `path` with "." and ".." taken out and no doubled slashes; `path` is
// absolute. ".." above the root stays at the root.
std::string lexicallyNormal(std::string_view path) {
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
            continue;
        }
        parts.push_back(part);
    }
    std::string normal;
    for (const auto part : parts) {
        normal += '/';
        normal += part;
    }
    return normal.empty() ? "/" : normal;
}

bool isDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> realPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    return std::string(resolved);
}

int listDirectory(const std::string& path, std::vector<std::string>& entries) {
    entries.clear();
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) {
        return errno;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            entries.push_back(name);
        }
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end());
    return 0;
}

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

std::string childName(const std::string& hub, std::uint32_t port) {
    if (const auto bus = sysfs::parseRootHubName(hub)) {
        return std::to_string(*bus) + "-" + std::to_string(port);
    }
    return hub + "." + std::to_string(port);
}

// The name of the driver that a sysfs folder's "driver" link points at;
// empty when nothing is bound.
std::string boundDriver(const std::string& folder) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink((folder + "/driver").c_str(), target, sizeof target - 1);
    if (n <= 0) {
        return {};
    }
    const std::string link(target, static_cast<std::size_t>(n));
    return link.substr(link.rfind('/') + 1);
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

}  // namespace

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

LinuxUsbStackModel::LinuxUsbStackModel(std::string sysRoot, std::string devRoot,
                                       std::shared_ptr<UsbfsControl> usbfs,
                                       std::shared_ptr<HardwareNames> names)
    : sysRoot_(realPath(sysRoot).value_or(sysRoot)),
      devRoot_(std::move(devRoot)),
      devicesDir_(sysRoot_ + "/bus/usb/devices"),
      usbfs_(usbfs ? std::move(usbfs) : makeUsbfsControl()),
      names_(names ? std::move(names) : makeUdevHardwareNames()) {}

LinuxUsbStackModel::~LinuxUsbStackModel() = default;

void LinuxUsbStackModel::refresh() {
    auto fresh = std::make_shared<Picture>();
    std::vector<std::string> entries;
    fresh->listError = listDirectory(devicesDir_, entries);
    std::vector<std::pair<unsigned, std::string>> rootHubs;
    std::vector<std::string> devices;
    for (const auto& entry : entries) {
        if (const auto bus = sysfs::parseRootHubName(entry)) {
            rootHubs.emplace_back(*bus, entry);
        } else if (sysfs::parseDeviceName(entry)) {
            devices.push_back(entry);
        } else {
            continue;
        }
        // The kernel's links point straight at folders of its device tree,
        // so resolving one is reading it.
        const std::string link = devicesDir_ + "/" + entry;
        char target[PATH_MAX];
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        std::optional<std::string> folder;
        if (n > 0) {
            const std::string_view text(target, static_cast<std::size_t>(n));
            folder = lexicallyNormal(text.front() == '/' ? std::string(text)
                                                         : devicesDir_ + "/" + std::string(text));
        } else if (n < 0 && errno == EINVAL) {
            folder = realPath(link);  // a folder, not a link
        }
        if (folder) {
            fresh->folders.emplace(entry, *folder);
        }
    }
    std::sort(rootHubs.begin(), rootHubs.end());
    for (auto& [bus, name] : rootHubs) {
        if (fresh->folders.count(name)) {
            fresh->names.push_back(std::move(name));
        }
    }
    for (auto& name : devices) {
        if (fresh->folders.count(name)) {
            fresh->names.push_back(std::move(name));
        }
    }
    {
        std::lock_guard<std::mutex> lock(pictureMutex_);
        picture_ = std::move(fresh);
    }
    std::lock_guard<std::mutex> lock(sessionMutex_);
    sessions_.clear();  // closes the nodes of the old picture
}

std::shared_ptr<const LinuxUsbStackModel::Picture> LinuxUsbStackModel::picture() const {
    {
        std::lock_guard<std::mutex> lock(pictureMutex_);
        if (picture_) {
            return picture_;
        }
    }
    const_cast<LinuxUsbStackModel*>(this)->refresh();
    std::lock_guard<std::mutex> lock(pictureMutex_);
    return picture_;
}

// ---- sysfs access -----------------------------------------------------------

// `name` may go on below the device ("1-2/1-2:1.0").
std::string LinuxUsbStackModel::devicePath(const std::string& name) const {
    const auto now = picture();
    const std::size_t slash = name.find('/');
    const auto found = now->folders.find(name.substr(0, slash));
    if (found == now->folders.end()) {
        return devicesDir_ + "/" + name;
    }
    return slash == std::string::npos ? found->second : found->second + name.substr(slash);
}

bool LinuxUsbStackModel::present(const std::string& name) const {
    return picture()->folders.count(name) != 0;
}

bool LinuxUsbStackModel::presentNow(const std::string& name) const {
    return isDirectory(devicesDir_ + "/" + name);
}

// Whether the device sysfs has at the name now (read afresh) has the
// picture's address and descriptors.
bool LinuxUsbStackModel::sameDeviceNow(const std::string& name) const {
    const std::pair<const char*, std::size_t> attributes[] = {
        {"devnum", kTextLimit}, {"descriptors", sysfs::kDescriptorsLimit}};
    for (const auto& [attribute, limit] : attributes) {
        const std::string path = devicePath(name) + "/" + attribute;
        std::string then, now;
        const int before = readCached(path, limit, then);
        const int after = readSysfsFile(path, limit, now);
        if (before != after || then != now) {
            return false;
        }
    }
    return true;
}

int LinuxUsbStackModel::readCached(const std::string& path, std::size_t limit,
                                   std::string& contents) const {
    const auto now = picture();
    const Picture::File& file = now->cached(now->files, path, [&] {
        Picture::File read;
        read.error = readSysfsFile(path, limit, read.contents);
        if (read.error != 0) {
            read.contents.clear();
        }
        return read;
    });
    contents = file.contents;
    return file.error;
}

int LinuxUsbStackModel::readAttribute(const std::string& name, const std::string& attribute,
                                      std::string& text) const {
    return readCached(devicePath(name) + "/" + attribute, kTextLimit, text);
}

std::vector<std::string> LinuxUsbStackModel::listFolder(const std::string& name) const {
    const std::string folder = devicePath(name);
    const auto now = picture();
    return now->cached(now->listings, folder, [&] {
        std::vector<std::string> entries;
        listDirectory(folder, entries);
        return entries;
    });
}

std::string LinuxUsbStackModel::cachedDriver(const std::string& folder) const {
    const auto now = picture();
    return now->cached(now->drivers, folder, [&] { return boundDriver(folder); });
}

WnResult LinuxUsbStackModel::readFailure(int error, const std::string& name) const {
    if ((error == ENOENT || error == ENODEV) && !presentNow(name)) {
        return wn_error::kDeviceNotConnected;
    }
    return resultFromErrno(error);
}

WnResult LinuxUsbStackModel::readDescriptorSets(const std::string& name,
                                                sysfs::DescriptorSets& sets) const {
    std::string contents;
    const int error =
        readCached(devicePath(name) + "/descriptors", sysfs::kDescriptorsLimit, contents);
    if (error != 0) {
        linuxDebugLog("usb: %s: descriptors: errno %d", name.c_str(), error);
        return readFailure(error, name);
    }
    const auto split = sysfs::splitDescriptors(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(contents.data()), contents.size()));
    if (!split) {
        linuxDebugLog("usb: %s: descriptors: no device descriptor in %zu bytes", name.c_str(),
                      contents.size());
        return wn_error::kGenFailure;
    }
    sets = *split;
    return wn_error::kSuccess;
}

std::optional<std::string> LinuxUsbStackModel::sysfsDevicePath(const std::string& name) const {
    const auto now = picture();
    const auto found = now->folders.find(name);
    const std::optional<std::string> resolved =
        found != now->folders.end() ? std::optional<std::string>(found->second) : std::nullopt;
    if (!resolved || resolved->size() <= sysRoot_.size() ||
        resolved->compare(0, sysRoot_.size(), sysRoot_) != 0 ||
        (*resolved)[sysRoot_.size()] != '/') {
        return std::nullopt;
    }
    return resolved->substr(sysRoot_.size());
}

std::optional<std::string> LinuxUsbStackModel::controllerDevicePath(
    const std::string& rootHub) const {
    auto path = sysfsDevicePath(rootHub);
    if (!path) {
        return std::nullopt;
    }
    const std::size_t slash = path->rfind('/');
    if (slash == 0 || slash == std::string::npos) {
        return std::nullopt;
    }
    path->resize(slash);
    return path;
}

// The root hubs and devices of sysfs: entries with well-formed names only,
// root hubs by bus number first, then devices.
std::vector<std::string> LinuxUsbStackModel::listDeviceNames(int& error) const {
    const auto now = picture();
    error = now->listError;
    return now->names;
}

bool LinuxUsbStackModel::isHub(const std::string& name) const {
    if (sysfs::parseRootHubName(name)) {
        return true;
    }
    sysfs::DescriptorSets sets;
    if (readDescriptorSets(name, sets) == wn_error::kSuccess && sets.device[4] == 0x09) {
        return true;
    }
    std::string text;
    if (readAttribute(name, "maxchild", text) != 0) {
        return false;
    }
    const auto ports = sysfs::parseDecimal(text);
    return ports && *ports > 0;
}

// ---- Nodes ------------------------------------------------------------------

std::uint64_t LinuxUsbStackModel::idFor(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = std::find(nodes_.begin(), nodes_.end(), name);
    if (found != nodes_.end()) {
        return static_cast<std::uint64_t>(found - nodes_.begin());
    }
    nodes_.push_back(name);
    return nodes_.size() - 1;
}

WnResult LinuxUsbStackModel::nodeName(const ModelNode& node, ModelNode::Kind kind,
                                      std::string& name) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (node.kind != kind || node.id >= nodes_.size()) {
            return wn_error::kInvalidFunction;
        }
        name = nodes_[node.id];
    }
    return present(name) ? wn_error::kSuccess : wn_error::kDeviceNotConnected;
}

WnResult LinuxUsbStackModel::resolvePort(const ModelNode& hub, std::uint32_t port,
                                         std::string& child) {
    std::string hubName;
    if (const WnResult named = nodeName(hub, ModelNode::Kind::Hub, hubName); named != 0) {
        return named;
    }
    std::string text;
    if (const int error = readAttribute(hubName, "maxchild", text); error != 0) {
        return readFailure(error, hubName);
    }
    const auto ports = sysfs::parseDecimal(text);
    if (!ports) {
        linuxDebugLog("usb: %s: maxchild is not a number", hubName.c_str());
        return wn_error::kGenFailure;
    }
    if (port == 0 || port > *ports) {
        return wn_error::kInvalidParameter;
    }
    child = childName(hubName, port);
    return wn_error::kSuccess;
}

WnResult LinuxUsbStackModel::hostControllerPaths(std::vector<std::u16string>& paths) {
    refresh();  // an enumeration begins
    paths.clear();
    int error = 0;
    const auto names = listDeviceNames(error);
    if (error != 0 && error != ENOENT) {
        return resultFromErrno(error);  // no USB bus at all is not an error
    }
    for (const auto& name : names) {
        if (const auto bus = sysfs::parseRootHubName(name)) {
            paths.push_back(std::u16string(kNodePrefix) + ascii16(kControllerPrefix) +
                            ascii16(std::to_string(*bus)));
        }
    }
    return wn_error::kSuccess;
}

WnResult LinuxUsbStackModel::openNode(std::u16string_view path, ModelNode& node) {
    if (path.substr(0, kNodePrefix.size()) != kNodePrefix) {
        return wn_error::kFileNotFound;
    }
    std::string name;
    for (char16_t unit : path.substr(kNodePrefix.size())) {
        if (unit <= u' ' || unit > u'~') {
            return wn_error::kFileNotFound;
        }
        name.push_back(static_cast<char>(unit));
    }
    if (name.compare(0, kControllerPrefix.size(), kControllerPrefix) == 0) {
        const std::string rootHub = "usb" + name.substr(kControllerPrefix.size());
        if (!sysfs::parseRootHubName(rootHub) || !present(rootHub)) {
            return wn_error::kFileNotFound;
        }
        node = {ModelNode::Kind::HostController, idFor(rootHub)};
        return wn_error::kSuccess;
    }
    if (!busOf(name) || !present(name) || !isHub(name)) {
        return wn_error::kFileNotFound;
    }
    node = {ModelNode::Kind::Hub, idFor(name)};
    return wn_error::kSuccess;
}

// ---- Host controller requests -----------------------------------------------

WnResult LinuxUsbStackModel::hcdDriverKeyName(const ModelNode& controller, std::u16string& key) {
    std::string rootHub;
    if (const WnResult named = nodeName(controller, ModelNode::Kind::HostController, rootHub);
        named != 0) {
        return named;
    }
    const auto path = controllerDevicePath(rootHub);
    if (!path) {
        return present(rootHub) ? wn_error::kFileNotFound : wn_error::kDeviceNotConnected;
    }
    key = utf8ToUtf16(*path);
    return wn_error::kSuccess;
}

WnResult LinuxUsbStackModel::rootHubName(const ModelNode& controller, std::u16string& name) {
    std::string rootHub;
    if (const WnResult named = nodeName(controller, ModelNode::Kind::HostController, rootHub);
        named != 0) {
        return named;
    }
    name = ascii16(rootHub);
    return wn_error::kSuccess;
}

// ---- Hub requests -------------------------------------------------------------

WnResult LinuxUsbStackModel::hubInformation(const ModelNode& hub, HubInformation& info) {
    std::string name;
    if (const WnResult named = nodeName(hub, ModelNode::Kind::Hub, name); named != 0) {
        return named;
    }
    std::string text;
    if (const int error = readAttribute(name, "maxchild", text); error != 0) {
        return readFailure(error, name);
    }
    const auto ports = sysfs::parseDecimal(text);
    if (!ports) {
        linuxDebugLog("usb: %s: maxchild is not a number", name.c_str());
        return wn_error::kGenFailure;
    }
    info.numberOfPorts = static_cast<std::uint8_t>(std::min<std::uint32_t>(*ports, 255));
    // A hub that does not draw its power from its own supply is bus-powered.
    // The kernel's bmAttributes is the active configuration's (USB 2.0
    // §9.6.3, bit 6 self-powered), which the descriptors hold.
    std::optional<std::uint32_t> attributes;
    sysfs::DescriptorSets sets;
    if (readAttribute(name, "bConfigurationValue", text) == 0 &&
        readDescriptorSets(name, sets) == wn_error::kSuccess) {
        if (const auto value = sysfs::parseConfigurationValue(text); value && *value != 0) {
            if (const auto* active = activeConfiguration(sets, *value)) {
                attributes = (*active)[7];
            }
        }
    }
    if (!attributes && readAttribute(name, "bmAttributes", text) == 0) {
        attributes = sysfs::parseHex(text);
    }
    if (attributes) {
        info.busPowered = (*attributes & 0x40) == 0;
    }
    return wn_error::kSuccess;
}

std::uint32_t LinuxUsbStackModel::openPipes(const std::string& child,
                                            std::uint8_t configurationValue) const {
    if (configurationValue == 0) {
        return 0;
    }
    std::uint32_t pipes = 0;
    for (const auto& entry : listFolder(child)) {
        if (!sysfs::isInterfaceName(entry, child, configurationValue)) {
            continue;
        }
        std::string text;
        if (readAttribute(child + "/" + entry, "bNumEndpoints", text) == 0) {
            pipes += sysfs::parseHex(text).value_or(0);
        }
    }
    return pipes;
}

WnResult LinuxUsbStackModel::connectionInformation(const ModelNode& hub, std::uint32_t port,
                                                   PortConnection& connection) {
    std::string child;
    if (const WnResult resolved = resolvePort(hub, port, child); resolved != 0) {
        return resolved;
    }
    connection = PortConnection{};
    if (!present(child)) {
        return wn_error::kSuccess;  // nothing on this port
    }
    connection.connectionStatus = usb_ioctl::kDeviceConnected;

    sysfs::DescriptorSets sets;
    const bool described = readDescriptorSets(child, sets) == wn_error::kSuccess;
    std::string text;
    std::optional<std::uint8_t> speed;
    if (readAttribute(child, "speed", text) == 0) {
        speed = sysfs::parseSpeed(text);
    }
    std::optional<std::uint32_t> address;
    if (readAttribute(child, "devnum", text) == 0) {
        address = sysfs::parseDecimal(text);
    }
    if (!described || !speed || !address || *address > 0xFFFF) {
        linuxDebugLog("usb: %s: descriptors, speed or devnum unreadable", child.c_str());
        connection.connectionStatus = kDeviceFailedEnumeration;
    }
    if (described) {
        connection.deviceDescriptor = sets.device;
    }
    connection.speed = speed.value_or(0);
    connection.deviceAddress =
        address && *address <= 0xFFFF ? static_cast<std::uint16_t>(*address) : 0;
    if (readAttribute(child, "bConfigurationValue", text) == 0) {
        connection.currentConfigurationValue = sysfs::parseConfigurationValue(text).value_or(0);
    }
    connection.deviceIsHub = described ? sets.device[4] == 0x09 : isHub(child);
    connection.numberOfOpenPipes = openPipes(child, connection.currentConfigurationValue);
    return wn_error::kSuccess;
}

WnResult LinuxUsbStackModel::connectionName(const ModelNode& hub, std::uint32_t port,
                                            std::u16string& name) {
    std::string child;
    if (const WnResult resolved = resolvePort(hub, port, child); resolved != 0) {
        return resolved;
    }
    if (!present(child)) {
        return wn_error::kDeviceNotConnected;
    }
    // Only a hub has a node name; for any other device the name is empty.
    name = isHub(child) ? ascii16(child) : std::u16string();
    return wn_error::kSuccess;
}

WnResult LinuxUsbStackModel::connectionDriverKeyName(const ModelNode& hub, std::uint32_t port,
                                                     std::u16string& key) {
    std::string child;
    if (const WnResult resolved = resolvePort(hub, port, child); resolved != 0) {
        return resolved;
    }
    const auto path = sysfsDevicePath(child);
    if (!path) {
        return present(child) ? wn_error::kFileNotFound : wn_error::kDeviceNotConnected;
    }
    key = utf8ToUtf16(*path);
    return wn_error::kSuccess;
}

// ---- Descriptors --------------------------------------------------------------

WnResult LinuxUsbStackModel::getDescriptor(const ModelNode& hub, std::uint32_t port,
                                           std::uint16_t wValue, std::uint16_t wIndex,
                                           std::uint16_t wLength, std::vector<std::uint8_t>& data) {
    std::string child;
    if (const WnResult resolved = resolvePort(hub, port, child); resolved != 0) {
        return resolved;
    }
    if (!present(child)) {
        return wn_error::kDeviceNotConnected;
    }
    const std::uint8_t type = static_cast<std::uint8_t>(wValue >> 8);
    const std::uint8_t index = static_cast<std::uint8_t>(wValue & 0xFF);
    switch (type) {
        case 0x01:
        case 0x02: {
            sysfs::DescriptorSets sets;
            if (const WnResult read = readDescriptorSets(child, sets); read != 0) {
                return read;
            }
            if (type == 0x01) {
                data.assign(sets.device.begin(), sets.device.end());
                return wn_error::kSuccess;
            }
            if (index >= sets.configurations.size()) {
                linuxDebugLog("usb: %s: no configuration set %u", child.c_str(), index);
                return wn_error::kGenFailure;
            }
            const auto& set = sets.configurations[index];
            // The kernel keeps less than the device announced when its parser
            // cut the set short (a descriptor that runs past the end, bytes
            // after the last one): then the device is asked for the rest.
            // When it cannot be asked, a request for more than was kept
            // fails, as a short read of the device would.
            if (wLength > set.size() && set.size() < sysfs::totalLength(set)) {
                linuxDebugLog("usb: %s: configuration set %u holds %zu of %u bytes", child.c_str(),
                              index, set.size(), sysfs::totalLength(set));
                std::vector<std::uint8_t> asked;
                if (askDevice(child, wValue, wIndex, wLength, asked) == 0 &&
                    asked.size() > set.size()) {
                    data = std::move(asked);
                    return wn_error::kSuccess;
                }
                return wn_error::kGenFailure;
            }
            data.assign(set.begin(), set.begin() + std::min<std::size_t>(wLength, set.size()));
            return wn_error::kSuccess;
        }
        case 0x03:
        case 0x06:
        case 0x07:
        case 0x0F:  // BOS, asked for by the extended report only
            return askDevice(child, wValue, wIndex, wLength, data);
        case 0x22:
            // The HID report descriptor of interface wIndex: the kernel's copy
            // needs no root; without a bound HID driver the device is asked.
            if (readSysfsHidReportDescriptor(devicePath(child), child,
                                             static_cast<std::uint8_t>(wIndex), data) == 0) {
                return wn_error::kSuccess;
            }
            return askDevice(child, wValue, wIndex, wLength, data);
        case 0x29:
        case 0x2A:
            return askHub(child, wValue, wIndex, wLength, data);
        default:
            linuxDebugLog("usb: %s: descriptor type 0x%02X is not asked of devices", child.c_str(),
                          type);
            return wn_error::kNotSupported;
    }
}

// A hub's own descriptor (USB 2.0 §11.24.2.5, USB 3.2 §10.16.2.4): sysfs does
// not publish it, so the hub is asked with the class-specific GET_DESCRIPTOR.
// A device that is no hub is never sent a class request of another class.
WnResult LinuxUsbStackModel::askHub(const std::string& child, std::uint16_t wValue,
                                    std::uint16_t wIndex, std::uint16_t wLength,
                                    std::vector<std::uint8_t>& data) {
    if (!isHub(child)) {
        linuxDebugLog("usb: %s: not a hub, its hub descriptor is not asked", child.c_str());
        return wn_error::kNotSupported;
    }
    return askDevice(child, wValue, wIndex, wLength, data);
}

std::optional<std::string> LinuxUsbStackModel::usbfsNode(const std::string& name) const {
    const auto bus = busOf(name);
    std::string text;
    if (!bus || readAttribute(name, "devnum", text) != 0) {
        return std::nullopt;
    }
    const auto address = sysfs::parseDecimal(text);
    if (!address || *address < 1 || *address > 127) {
        return std::nullopt;
    }
    return devRoot_ + usbfsNodeBelowDev(*bus, static_cast<std::uint32_t>(*address));
}

bool LinuxUsbStackModel::usbfsMissing() const {
    return !isDirectory(devRoot_ + "/bus/usb");
}

std::shared_ptr<LinuxUsbStackModel::Session> LinuxUsbStackModel::session(const std::string& node,
                                                                         const std::string& child) {
    std::shared_ptr<Session> found;
    {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        auto& slot = sessions_[node];
        if (!slot) {
            slot = std::make_shared<Session>();
        }
        found = slot;
    }
    std::lock_guard<std::mutex> lock(found->mutex);
    if (found->device || found->openError != 0 || found->gone) {
        return found;
    }
    UsbfsIdentity identity;
    found->openError = usbfs_->open(node, found->device, identity);
    if (found->openError != 0) {
        found->device.reset();
        return found;
    }
    // The node must hold the device of the picture: the same bus and
    // address, and descriptors that agree with what sysfs gave (the kernel
    // keeps one copy for both; sysfs's may be cut short).
    const auto bus = busOf(child);
    std::string text;
    const auto address =
        readAttribute(child, "devnum", text) == 0 ? sysfs::parseDecimal(text) : std::nullopt;
    bool same = (!identity.busNumber || identity.busNumber == bus) &&
                (!identity.deviceNumber || identity.deviceNumber == address);
    std::string descriptors;
    if (same && identity.descriptors &&
        readCached(devicePath(child) + "/descriptors", sysfs::kDescriptorsLimit, descriptors) ==
            0 &&
        descriptors.size() >= 18) {
        const auto& now = *identity.descriptors;
        const std::size_t common = std::min(descriptors.size(), now.size());
        same = now.size() >= 18 &&
               std::equal(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(common),
                          reinterpret_cast<const std::uint8_t*>(descriptors.data()));
    }
    if (!same) {
        linuxDebugLog("usb: %s: %s holds another device now", child.c_str(), node.c_str());
        found->device.reset();
        found->gone = true;
    }
    return found;
}

WnResult LinuxUsbStackModel::askDevice(const std::string& child, std::uint16_t wValue,
                                       std::uint16_t wIndex, std::uint16_t wLength,
                                       std::vector<std::uint8_t>& data) {
    const auto node = usbfsNode(child);
    if (!node) {
        if (!present(child)) {
            return wn_error::kDeviceNotConnected;
        }
        linuxDebugLog("usb: %s: devnum unreadable", child.c_str());
        return wn_error::kGenFailure;
    }
    const auto open = session(*node, child);
    data.clear();
    int error = 0;
    {
        std::lock_guard<std::mutex> lock(open->mutex);
        if (open->gone) {
            return wn_error::kDeviceNotConnected;
        }
        error = open->openError;
        if (error == 0) {
            // A request asked before is answered again without the device,
            // once usbfs says the device is still there.
            const auto key = std::make_tuple(wValue, wIndex, wLength);
            const auto known = open->answers.find(key);
            if (known != open->answers.end() && (error = open->device->connected()) == 0) {
                data = known->second;
            } else if (known == open->answers.end()) {
                error =
                    open->device->getDescriptor(wValue, wIndex, wLength, kTransferTimeout, data);
                if (error == 0) {
                    open->answers.emplace(key, data);
                }
            }
        }
    }
    if (error == 0) {
        return wn_error::kSuccess;
    }
    data.clear();
    const bool opened = open->openError == 0;
    const bool noAccess =
        !opened && (error == EACCES || error == EPERM || (error == ENOENT && usbfsMissing()));
    if (noAccess) {
        if ((wValue >> 8) == 0x03) {
            return cachedString(child, static_cast<std::uint8_t>(wValue & 0xFF), wIndex, data);
        }
        return wn_error::kAccessDenied;
    }
    linuxDebugLog("usb: %s: GET_DESCRIPTOR 0x%04X/0x%04X: errno %d", child.c_str(), wValue, wIndex,
                  error);
    // The node of the picture's address is gone: so is its device, whatever
    // sysfs has at its port now. A transfer that finds its device gone
    // while sysfs has a device at the port: gone too when that is another.
    const bool nodeGone = !opened && (error == ENOENT || error == ENODEV);
    const bool deviceError = error == ENOENT || error == ENODEV || error == ESHUTDOWN;
    if (nodeGone || (deviceError && (!presentNow(child) || !sameDeviceNow(child)))) {
        std::lock_guard<std::mutex> lock(open->mutex);
        open->gone = true;
        open->device.reset();
        return wn_error::kDeviceNotConnected;
    }
    return resultFromErrno(error);
}

// Strings the kernel read when the device was enumerated, by the string
// indexes of the descriptors they belong to: the device's manufacturer,
// product and serial number, the active configuration's string and the
// string of each interface's current alternate setting.
WnResult LinuxUsbStackModel::cachedString(const std::string& child, std::uint8_t index,
                                          std::uint16_t language,
                                          std::vector<std::uint8_t>& data) const {
    sysfs::DescriptorSets sets;
    if (const WnResult read = readDescriptorSets(child, sets); read != 0) {
        return read;
    }
    std::map<std::uint8_t, std::string> strings;
    std::string text;
    const auto remember = [&](std::uint8_t stringIndex, const std::string& path) {
        if (stringIndex != 0 && !strings.count(stringIndex) &&
            readAttribute(child, path, text) == 0) {
            strings.emplace(stringIndex, std::string(sysfs::attributeValue(text)));
        }
    };
    remember(sets.device[14], "manufacturer");
    remember(sets.device[15], "product");
    remember(sets.device[16], "serial");

    std::uint8_t configurationValue = 0;
    if (readAttribute(child, "bConfigurationValue", text) == 0) {
        configurationValue = sysfs::parseConfigurationValue(text).value_or(0);
    }
    const auto* active = activeConfiguration(sets, configurationValue);
    if (configurationValue != 0 && active != nullptr) {
        if (readAttribute(child, "configuration", text) == 0 &&
            !sysfs::attributeValue(text).empty()) {
            remember((*active)[6], "configuration");
        }
        for (const auto& entry : listFolder(child)) {
            if (!sysfs::isInterfaceName(entry, child, configurationValue)) {
                continue;
            }
            std::optional<std::uint32_t> number, alternate;
            if (readAttribute(child, entry + "/bInterfaceNumber", text) == 0) {
                number = sysfs::parseHex(text);
            }
            if (readAttribute(child, entry + "/bAlternateSetting", text) == 0) {
                alternate = sysfs::parseDecimal(text);
            }
            if (!number || !alternate) {
                continue;
            }
            sysfs::forEachDescriptor(*active, [&](std::span<const std::uint8_t> d) {
                if (d[1] == 0x04 && d.size() >= 9 && d[2] == *number && d[3] == *alternate) {
                    remember(d[8], entry + "/interface");
                }
            });
        }
    }

    if (strings.empty() ||
        (index != 0 && (language != kEnglishLanguage || !strings.count(index)))) {
        return wn_error::kAccessDenied;  // only the device could answer this
    }
    if (index == 0) {
        data = {4, 0x03, static_cast<std::uint8_t>(kEnglishLanguage & 0xFF),
                static_cast<std::uint8_t>(kEnglishLanguage >> 8)};
    } else {
        data = makeStringDescriptor(utf8ToUtf16(strings[index]));
    }
    return wn_error::kSuccess;
}

bool LinuxUsbStackModel::limitedAccess() const {
    int error = 0;
    const auto names = listDeviceNames(error);
    if (names.empty()) {
        return false;
    }
    if (usbfsMissing()) {
        return true;
    }
    for (const auto& name : names) {
        const auto node = usbfsNode(name);
        if (!node) {
            continue;
        }
        int access = -1;
        {
            // A node already opened tells without asking again.
            std::lock_guard<std::mutex> lock(sessionMutex_);
            if (const auto found = sessions_.find(*node); found != sessions_.end()) {
                std::lock_guard<std::mutex> sessionLock(found->second->mutex);
                if (found->second->device || found->second->openError != 0) {
                    access = found->second->openError;
                }
            }
        }
        if (access == -1) {
            access = usbfs_->checkAccess(*node);
        }
        if (access == EACCES || access == EPERM) {
            return true;
        }
    }
    return false;
}

// ---- Descriptions -------------------------------------------------------------

std::u16string LinuxUsbStackModel::describe(const std::string& modalias,
                                            const std::string& fallbackDevice) const {
    // A controller that is no PCI device (dummy_hcd, vhci_hcd) has no
    // modalias the database could know.
    const HardwareName name = modalias.empty() ? HardwareName{} : names_->lookup(modalias);
    if (!name.model.empty()) {
        return utf8ToUtf16(name.vendor.empty() ? name.model : name.vendor + " " + name.model);
    }
    std::string product;
    if (readAttribute(fallbackDevice, "product", product) == 0) {
        return utf8ToUtf16(sysfs::attributeValue(product));
    }
    return {};
}

std::string LinuxUsbStackModel::deviceModalias(const std::string& name) const {
    std::string text;
    std::optional<std::uint32_t> vendor, product;
    // idVendor and idProduct are the device descriptor's, which sysfs's
    // descriptors begin with.
    sysfs::DescriptorSets sets;
    if (readDescriptorSets(name, sets) == wn_error::kSuccess) {
        vendor = static_cast<std::uint32_t>(sets.device[8] | sets.device[9] << 8);
        product = static_cast<std::uint32_t>(sets.device[10] | sets.device[11] << 8);
    } else {
        if (readAttribute(name, "idVendor", text) == 0) {
            vendor = sysfs::parseHex(text);
        }
        if (readAttribute(name, "idProduct", text) == 0) {
            product = sysfs::parseHex(text);
        }
    }
    if (!vendor || !product || *vendor > 0xFFFF || *product > 0xFFFF) {
        return {};
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "usb:v%04Xp%04X", *vendor, *product);
    return buffer;
}

std::u16string LinuxUsbStackModel::describeDevice(const std::string& name) const {
    return describe(deviceModalias(name), name);
}

std::u16string LinuxUsbStackModel::describeController(const std::string& rootHub) const {
    std::string modalias;
    if (const auto path = controllerDevicePath(rootHub)) {
        std::string text;
        std::optional<std::uint32_t> vendor, device;
        if (readCached(sysRoot_ + *path + "/vendor", kTextLimit, text) == 0) {
            vendor = sysfs::parseHex(text);
        }
        if (readCached(sysRoot_ + *path + "/device", kTextLimit, text) == 0) {
            device = sysfs::parseHex(text);
        }
        if (vendor && device && *vendor <= 0xFFFF && *device <= 0xFFFF) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "pci:v%08Xd%08X", *vendor, *device);
            modalias = buffer;
        }
    }
    return describe(modalias, rootHub);
}

WnResult LinuxUsbStackModel::findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                                              std::u16string& description) {
    if (driverKey.empty()) {
        return wn_error::kSuccess;
    }
    // The names of the picture itself, not a copy: a lookup costs the same
    // however many devices there are.
    const auto now = picture();
    if (now->listError != 0 && now->listError != ENOENT) {
        return wn_error::kInvalidFunction;
    }
    // Keys are compared, never used as paths.
    std::call_once(now->keysMade, [&] {
        for (const auto& name : now->names) {
            if (sysfs::parseRootHubName(name)) {
                if (const auto controller = controllerDevicePath(name)) {
                    now->nodeByKey.emplace(foldAsciiCase(utf8ToUtf16(*controller)),
                                           Picture::KeyedNode{name, true});
                }
            }
            if (const auto path = sysfsDevicePath(name)) {
                now->nodeByKey.emplace(foldAsciiCase(utf8ToUtf16(*path)),
                                       Picture::KeyedNode{name, false});
            }
        }
    });
    const auto found = now->nodeByKey.find(foldAsciiCase(driverKey));
    if (found != now->nodeByKey.end()) {
        description = found->second.controller ? describeController(found->second.name)
                                               : describeDevice(found->second.name);
    }
    return wn_error::kSuccess;
}

// ---- Identity -----------------------------------------------------------------

void LinuxUsbStackModel::addDatabaseNames(const std::string& name, NodeIdentity& identity) const {
    const std::string modalias = deviceModalias(name);
    if (modalias.empty()) {
        return;
    }
    const HardwareName names = names_->lookup(modalias);
    identity.vendorName = utf8ToUtf16(names.vendor);
    identity.productName = utf8ToUtf16(names.model);
}

// The kernel reads the product string in the device's first language when
// it enumerates the device and keeps it as `product`; it has none when
// iProduct is 0 or the read failed.
void LinuxUsbStackModel::addProductString(const std::string& name, NodeIdentity& identity) const {
    sysfs::DescriptorSets sets;
    std::string text;
    if (readDescriptorSets(name, sets) == wn_error::kSuccess && sets.device[15] != 0 &&
        readAttribute(name, "product", text) == 0) {
        identity.productString = utf8ToUtf16(sysfs::attributeValue(text));
    }
}

NodeIdentity LinuxUsbStackModel::deviceIdentity(const std::string& name,
                                                IdentityParts parts) const {
    NodeIdentity identity;
    identity.kernelName = ascii16(name);
    std::string text;
    identity.busNumber = busOf(name);  // the kernel names devices by their bus
    if (readAttribute(name, "devnum", text) == 0) {
        identity.deviceNumber = sysfs::parseDecimal(text);
    }
    if (readAttribute(name, "speed", text) == 0) {
        identity.speedKbps = speedInKbps(text);
    }
    if (parts.extendedReport) {
        if (readAttribute(name, "rx_lanes", text) == 0) {
            identity.rxLanes = sysfs::parseDecimal(text);
        }
        if (readAttribute(name, "tx_lanes", text) == 0) {
            identity.txLanes = sysfs::parseDecimal(text);
        }
        addDatabaseNames(name, identity);
    }
    if (parts.productString) {
        addProductString(name, identity);
    }
    std::uint8_t configurationValue = 0;
    if (readAttribute(name, "bConfigurationValue", text) == 0) {
        configurationValue = sysfs::parseConfigurationValue(text).value_or(0);
    }
    if (configurationValue == 0) {
        return identity;
    }
    // A root hub's interfaces are "B-0:C.I", a device's "B-P...:C.I".
    std::string prefix = name;
    if (const auto bus = sysfs::parseRootHubName(name)) {
        prefix = std::to_string(*bus) + "-0";
    }
    for (const auto& entry : listFolder(name)) {
        if (!sysfs::isInterfaceName(entry, prefix, configurationValue)) {
            continue;
        }
        // The kernel names an interface by its bInterfaceNumber in decimal.
        const auto number = sysfs::parseDecimal(entry.substr(entry.rfind('.') + 1));
        const std::string driver = cachedDriver(devicePath(name) + "/" + entry);
        if (number && *number <= 0xFF && !driver.empty()) {
            identity.interfaceDrivers.push_back(
                {static_cast<std::uint8_t>(*number), ascii16(driver)});
        }
    }
    std::sort(identity.interfaceDrivers.begin(), identity.interfaceDrivers.end(),
              [](const InterfaceDriver& a, const InterfaceDriver& b) {
                  return a.interfaceNumber < b.interfaceNumber;
              });
    return identity;
}

NodeIdentity LinuxUsbStackModel::controllerIdentity(const std::string& rootHub) const {
    NodeIdentity identity;
    identity.busNumber = sysfs::parseRootHubName(rootHub);
    if (const auto path = controllerDevicePath(rootHub)) {
        identity.kernelName = utf8ToUtf16(path->substr(path->rfind('/') + 1));
        identity.driver = ascii16(cachedDriver(sysRoot_ + *path));
    }
    return identity;
}

WnResult LinuxUsbStackModel::nodeIdentity(const ModelNode& node, std::uint32_t port,
                                          IdentityParts parts, NodeIdentity& identity) {
    std::string name;
    if (node.kind == ModelNode::Kind::HostController) {
        if (const WnResult named = nodeName(node, ModelNode::Kind::HostController, name);
            named != 0) {
            return named;
        }
        identity = controllerIdentity(name);
        return wn_error::kSuccess;
    }
    if (port == 0) {
        if (const WnResult named = nodeName(node, ModelNode::Kind::Hub, name); named != 0) {
            return named;
        }
    } else {
        if (const WnResult resolved = resolvePort(node, port, name); resolved != 0) {
            return resolved;
        }
        if (!present(name)) {
            return wn_error::kDeviceNotConnected;
        }
    }
    identity = deviceIdentity(name, parts);
    return wn_error::kSuccess;
}

}  // namespace kavrolen
