// SPDX-License-Identifier: Apache-2.0
// LinuxUsbStackModel: the picture of sysfs, the nodes it names and the
// answers of the controllers and hubs.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <map>
#include <mutex>

#include "base/utf_text.h"
#include "usb/linux/linux_errors.h"
#include "usb/linux/linux_model_parts.h"
#include "usb/linux/linux_usb_stack_model.h"
#include "usb/linux/sysfs_file.h"
#include "usb/seam/usb_ioctl.h"

namespace kavrolen {

using namespace linux_model;

namespace {

// A node path is this prefix followed by "usbhc" and a bus number for a controller, or by the
// sysfs name for a hub. hostControllerPaths writes this form and openNode takes it apart, so both
// must change together.
constexpr std::u16string_view kNodePrefix = u"\\\\.\\";
constexpr std::string_view kControllerPrefix = "usbhc";
// USB_CONNECTION_STATUS DeviceFailedEnumeration: something is attached but
// what it is could not be read.
constexpr std::uint32_t kDeviceFailedEnumeration = 2;

// `path` with "." and ".." taken out and no doubled slashes; `path` is
// absolute. ".." above the root stays at the root.
std::string lexicallyNormal(std::string_view path) {
    // Each ".." drops the last part kept so far: /sys/bus/usb/devices/../../../devices/pci0000:00
    // collects sys, bus, usb, devices, loses three of them and ends as /sys/devices/pci0000:00.
    // The parts are views into the caller's text.
    std::vector<std::string_view> parts;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        // The last part has no slash after it. That case needs its own branch, because npos + 1
        // wraps to 0 and the loop would start over with the same text for ever.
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

std::optional<std::string> realPath(const std::string& path) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    return std::string(resolved);
}

// Returns 0 with the names in text order, or the errno of the open with entries empty. Sorting
// makes the result independent of the order in which readdir gives the names.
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

// The first port follows a dash and deeper ones a dot: port 3 of usb1 is 1-3, and port 2 of hub
// 1-3 is 1-3.2. The name is formed by rule alone, whether or not anything is attached there.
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
    // readlink writes no terminating zero, so the length it returned must bound the string.
    const std::string link(target, static_cast<std::size_t>(n));
    // A target of ../../../bus/usb/drivers/usbhid gives usbhid. Without a slash rfind returns
    // npos, npos + 1 is 0, and the whole target is the name.
    return link.substr(link.rfind('/') + 1);
}

}  // namespace

// The root is resolved first, because sysfsDevicePath compares it as a prefix with folders whose
// links are already resolved; a root that cannot be resolved is kept as given. devicesDir_ is
// built from sysRoot_, so sysRoot_ has to be declared before it in the class. A null usbfs or
// names selects the live one.
LinuxUsbStackModel::LinuxUsbStackModel(std::string sysRoot, std::string devRoot,
                                       std::shared_ptr<UsbfsControl> usbfs,
                                       std::shared_ptr<HardwareNames> names)
    : sysRoot_(realPath(sysRoot).value_or(sysRoot)),
      devRoot_(std::move(devRoot)),
      devicesDir_(sysRoot_ + "/bus/usb/devices"),
      usbfs_(usbfs ? std::move(usbfs) : makeUsbfsControl()),
      names_(names ? std::move(names) : makeUdevHardwareNames()) {}

LinuxUsbStackModel::~LinuxUsbStackModel() = default;

// Builds the new picture completely before publishing it, so no lock is held while sysfs is read.
// Threads still using the old picture keep it, with its cached reads, alive through their shared
// pointers.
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
            // A relative target counts from the folder that holds the link, so
            // ../../../devices/pci0000:00/0000:00:14.0/usb1 is first joined to the devices folder
            // and then normalised to a path under the sysfs root's own /devices.
            const std::string_view text(target, static_cast<std::size_t>(n));
            folder = lexicallyNormal(text.front() == '/' ? std::string(text)
                                                         : devicesDir_ + "/" + std::string(text));
        } else if (n < 0 && errno == EINVAL) {
            folder = realPath(link);  // a folder, not a link
        }
        // An entry that vanished after the listing has no folder. It is left out here and, by the
        // checks below, out of names too, so each listed name can be found in folders.
        if (folder) {
            fresh->folders.emplace(entry, *folder);
        }
    }
    // Sorting by the number puts usb2 before usb10, which the text order of the listing does not.
    // Devices keep the text order.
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
        // This lock ends with its block, before sessionMutex_ is taken, so the function never
        // holds both.
        std::lock_guard<std::mutex> lock(pictureMutex_);
        picture_ = std::move(fresh);
    }
    std::lock_guard<std::mutex> lock(sessionMutex_);
    sessions_.clear();  // closes the nodes of the old picture
}

// Returns the current picture, making it on first use. Callers hold on to the pointer while they
// use references into it, since a refresh on another thread may replace picture_ at any moment.
std::shared_ptr<const LinuxUsbStackModel::Picture> LinuxUsbStackModel::picture() const {
    {
        std::lock_guard<std::mutex> lock(pictureMutex_);
        if (picture_) {
            return picture_;
        }
    }
    // refresh locks pictureMutex_ itself, so the lock above has to be released first. Two threads
    // may both get here and each build a picture; the one stored last stays.
    const_cast<LinuxUsbStackModel*>(this)->refresh();
    std::lock_guard<std::mutex> lock(pictureMutex_);
    return picture_;
}

// ---- sysfs access -----------------------------------------------------------

// `name` may go on below the device ("1-2/1-2:1.0").
std::string LinuxUsbStackModel::devicePath(const std::string& name) const {
    // For "1-2/1-2:1.0" the folder of 1-2 is looked up and the rest, slash included, is appended.
    // A name the picture does not have gives its path below the devices folder, so that a read
    // there reports the error.
    const auto now = picture();
    const std::size_t slash = name.find('/');
    const auto found = now->folders.find(name.substr(0, slash));
    if (found == now->folders.end()) {
        return devicesDir_ + "/" + name;
    }
    return slash == std::string::npos ? found->second : found->second + name.substr(slash);
}

// Answers from the picture, so a device unplugged since the last refresh still counts as present.
bool LinuxUsbStackModel::present(const std::string& name) const {
    return picture()->folders.count(name) != 0;
}

// Asks the file system, for the cases where the picture may be out of date.
bool LinuxUsbStackModel::presentNow(const std::string& name) const {
    return isDirectory(devicesDir_ + "/" + name);
}

// Whether the device sysfs has at the name now (read afresh) has the
// picture's address and descriptors.
bool LinuxUsbStackModel::sameDeviceNow(const std::string& name) const {
    // Both are needed: a new devnum shows a device that was attached again, and other descriptors
    // show a different device under the same number. The limits match those the other readers of
    // these files pass, because the cache goes by path alone.
    const std::pair<const char*, std::size_t> attributes[] = {
        {"devnum", kTextLimit}, {"descriptors", sysfs::kDescriptorsLimit}};
    for (const auto& [attribute, limit] : attributes) {
        const std::string path = devicePath(name) + "/" + attribute;
        std::string then, now;
        const int before = readCached(path, limit, then);
        const int after = readSysfsFile(path, limit, now);
        // Errors are compared as well as bytes, so an attribute that has become unreadable counts
        // as a change.
        if (before != after || then != now) {
            return false;
        }
    }
    return true;
}

// Reads through the picture's cache, where a failure is kept like a success until the next
// refresh. The key is the path without the limit, so one path must be read with one limit
// throughout.
int LinuxUsbStackModel::readCached(const std::string& path, std::size_t limit,
                                   std::string& contents) const {
    const auto now = picture();
    // The reference points into the picture, so `now` must live until the contents are copied out.
    const Picture::File& file = now->cached(now->files, path, [&] {
        Picture::File read;
        read.error = readSysfsFile(path, limit, read.contents);
        // A read that fails partway may leave bytes behind; they are dropped so that a cached
        // error comes with empty contents.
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

// A folder that cannot be opened gives an empty list, which callers treat as a device without
// interfaces.
std::vector<std::string> LinuxUsbStackModel::listFolder(const std::string& name) const {
    const std::string folder = devicePath(name);
    const auto now = picture();
    return now->cached(now->listings, folder, [&] {
        std::vector<std::string> entries;
        listDirectory(folder, entries);
        return entries;
    });
}

// Takes a full path, unlike readAttribute and listFolder, which take a sysfs name. An empty result
// means that no driver is bound.
std::string LinuxUsbStackModel::cachedDriver(const std::string& folder) const {
    const auto now = picture();
    return now->cached(now->drivers, folder, [&] { return boundDriver(folder); });
}

// A missing file may mean that the device is gone or just that it lacks the attribute. The folder
// is looked up in the live tree to tell the two apart, since the picture would still list a
// removed device.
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
    // The span only borrows contents; the result holds its own arrays and vectors and outlives it.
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
    // The character after the root must be a slash, or the root /sys would also accept
    // /sysfoo/usb1. The size test comes first and keeps that index inside the string.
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
    // The controller is the parent folder: /devices/pci0000:00/0000:00:14.0/usb1 is cut to
    // /devices/pci0000:00/0000:00:14.0. If the only slash is the first character, the root hub
    // lies directly below the sysfs root and there is no parent to name.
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
    // The error and the names come from one picture, so they belong together even if a refresh
    // runs meanwhile.
    const auto now = picture();
    error = now->listError;
    return now->names;
}

bool LinuxUsbStackModel::isHub(const std::string& name) const {
    if (sysfs::parseRootHubName(name)) {
        return true;
    }
    sysfs::DescriptorSets sets;
    // Byte 4 is bDeviceClass, 9 for a hub. If the descriptors are unreadable or give another
    // class, a port count above zero still makes the device a hub.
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
    // The id is the name's index in nodes_. Names are appended and not removed here, so an id
    // survives a refresh, and a device that returns under the same name gets its old id.
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = std::find(nodes_.begin(), nodes_.end(), name);
    if (found != nodes_.end()) {
        return static_cast<std::uint64_t>(found - nodes_.begin());
    }
    nodes_.push_back(name);
    return nodes_.size() - 1;
}

// A wrong kind or unknown id is an invalid function; a known name that the picture no longer has
// is not connected.
WnResult LinuxUsbStackModel::nodeName(const ModelNode& node, ModelNode::Kind kind,
                                      std::string& name) {
    {
        // The lock covers only the copy of the name and is released before present, which may have
        // to read the whole devices folder.
        std::lock_guard<std::mutex> lock(mutex_);
        if (node.kind != kind || node.id >= nodes_.size()) {
            return wn_error::kInvalidFunction;
        }
        name = nodes_[node.id];
    }
    return present(name) ? wn_error::kSuccess : wn_error::kDeviceNotConnected;
}

// Checks the hub and the port number, then forms the child's name. Success does not mean that a
// device is attached; callers must find that out themselves.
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
    // Ports count from 1: with maxchild 4, ports 1 to 4 pass while 0 and 5 are rejected.
    if (port == 0 || port > *ports) {
        return wn_error::kInvalidParameter;
    }
    child = childName(hubName, port);
    return wn_error::kSuccess;
}

// Takes a new picture, from which later requests are answered, so that one enumeration sees one
// state of the bus even while devices come and go.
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
        // Only printable ASCII without the blank passes, so the cast to char below loses nothing.
        if (unit <= u' ' || unit > u'~') {
            return wn_error::kFileNotFound;
        }
        name.push_back(static_cast<char>(unit));
    }
    // usbhc3 is turned into usb3, which must be well formed and present; usbhc alone or usbhc03 is
    // not found.
    if (name.compare(0, kControllerPrefix.size(), kControllerPrefix) == 0) {
        const std::string rootHub = "usb" + name.substr(kControllerPrefix.size());
        if (!sysfs::parseRootHubName(rootHub) || !present(rootHub)) {
            return wn_error::kFileNotFound;
        }
        node = {ModelNode::Kind::HostController, idFor(rootHub)};
        return wn_error::kSuccess;
    }
    // The order matters: busOf checks the form of the name before isHub uses it in file paths. A
    // root hub such as usb1 passes as well and is opened as a hub.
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
    // The key is the controller's path below the sysfs root, the same string that
    // findDeviceDescriptionByDriverKey puts into its index.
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
    // This is the bare name, such as usb1; it needs the node prefix in front before openNode
    // accepts it.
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
    // The field has one byte, so a larger count is held at 255; a plain cast would turn 256 into
    // 0.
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
                // Byte 7 of the configuration header is bmAttributes. activeConfiguration returns
                // only sets of at least 9 bytes, so the index is in range.
                attributes = (*active)[7];
            }
        }
    }
    // The kernel's own attribute is the second source, for when the active configuration is not
    // among the descriptors.
    if (!attributes && readAttribute(name, "bmAttributes", text) == 0) {
        attributes = sysfs::parseHex(text);
    }
    if (attributes) {
        // 0xE0 has bit 6 set and means self-powered; 0x80 means bus-powered. If neither source
        // could be read, busPowered keeps the value it came with.
        info.busPowered = (*attributes & 0x40) == 0;
    }
    return wn_error::kSuccess;
}

// Adds up the endpoints of the active configuration's interfaces: counts of 1 and 2 give 3. An
// unreadable count adds nothing.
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
        // sysfs prints this count in hexadecimal, unlike devnum and maxchild.
        if (readAttribute(child + "/" + entry, "bNumEndpoints", text) == 0) {
            pipes += sysfs::parseHex(text).value_or(0);
        }
    }
    return pipes;
}

// An empty port is a success with a default PortConnection. A device that can only be read in part
// is a success too: the status says that enumeration failed and the fields that could be read are
// still filled.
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
    // 0 is also the value for low speed, so only the status set above tells an unknown speed from
    // a real one.
    connection.speed = speed.value_or(0);
    connection.deviceAddress =
        address && *address <= 0xFFFF ? static_cast<std::uint16_t>(*address) : 0;
    if (readAttribute(child, "bConfigurationValue", text) == 0) {
        connection.currentConfigurationValue = sysfs::parseConfigurationValue(text).value_or(0);
    }
    // Descriptors already at hand decide by the class alone; isHub, with its look at maxchild, is
    // asked only when they could not be read.
    connection.deviceIsHub = described ? sets.device[4] == 0x09 : isHub(child);
    // This has to follow the configuration value, which selects the interfaces to count.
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
        // The path is missing both for an absent device and for one whose folder lies outside the
        // sysfs root; presence in the picture picks the error.
        return present(child) ? wn_error::kFileNotFound : wn_error::kDeviceNotConnected;
    }
    key = utf8ToUtf16(*path);
    return wn_error::kSuccess;
}
}  // namespace kavrolen
