// SPDX-License-Identifier: Apache-2.0
#include "fake_sysfs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

namespace kavrolen::fuzz {
namespace {

namespace fs = std::filesystem;

using Bytes = std::vector<std::uint8_t>;

// Limits that keep one input's tree small; its shape below them is the
// input's.
constexpr int kMaxDevices = 10;
constexpr int kMaxDepth = 4;
// Larger than the kernel's descriptors file and the backend's text limit.
constexpr std::size_t kHugeDescriptors = 18 + 8 * 65535 + 4096;
constexpr std::size_t kHugeText = 64 * 1024 + 100;

std::string hex(unsigned value, int digits) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%0*x", digits, value);
    return buffer;
}

void put16(Bytes& bytes, std::size_t at, unsigned value) {
    bytes[at] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[at + 1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

}  // namespace

// One tree: every choice is the input's.
struct FakeSysfs::Builder {
    FuzzInput& in;
    std::string sys;
    std::string dev;
    int devices = 0;

    static void write(const std::string& path, const void* data, std::size_t size) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) {
            return;
        }
        const char* bytes = static_cast<const char*>(data);
        for (std::size_t at = 0; at < size;) {
            const ssize_t n = ::write(fd, bytes + at, size - at);
            if (n <= 0) {
                break;
            }
            at += static_cast<std::size_t>(n);
        }
        ::close(fd);
    }
    static void write(const std::string& path, const std::string& content) {
        write(path, content.data(), content.size());
    }

    static void folder(const std::string& path) {
        std::error_code ignored;
        fs::create_directories(path, ignored);
    }

    // An entry of bus/usb/devices, a relative link as the kernel makes it.
    void entry(const std::string& name, const std::string& target) {
        const fs::path from = sys + "/bus/usb/devices/" + name;
        std::error_code ignored;
        fs::create_directory_symlink(fs::relative(target, from.parent_path(), ignored), from,
                                     ignored);
    }

    void driverLink(const std::string& at, const std::string& driver) {
        std::error_code ignored;
        fs::create_directory_symlink("../../../../../bus/usb/drivers/" + driver, at + "/driver",
                                     ignored);
    }

    // An attribute as the kernel writes it, or one of the ways it is not.
    void attribute(const std::string& at, const std::string& name, const std::string& value) {
        const std::string path = at + "/" + name;
        switch (in.pick(32)) {
            case 0:
                return;  // missing
            case 1:
                write(path, "");
                return;
            case 2:
            case 3:
                write(path, in.text(in.pick(24)));  // garbled
                return;
            case 4:
                folder(path);
                return;
            case 5:
                write(path, value);  // without its line break
                return;
            case 6:
                // Huge (rarely: every backend read of it is slow).
                write(path, in.chance(1) ? std::string(kHugeText, '7') : value + "\n");
                return;
            default:
                write(path, value + "\n");
                return;
        }
    }

    Bytes deviceDescriptor(std::uint8_t deviceClass, std::uint8_t configurations) {
        static constexpr std::uint16_t kVersions[] = {0x0110, 0x0200, 0x0210, 0x0300, 0x0320};
        Bytes d(18, 0);
        d[0] = 18;
        d[1] = 0x01;
        put16(d, 2, kVersions[in.pick(5)]);
        d[4] = deviceClass;
        d[5] = in.byte();
        d[6] = in.byte();
        d[7] = 64;
        put16(d, 8, in.word());
        put16(d, 10, in.word());
        put16(d, 12, in.word());
        d[14] = static_cast<std::uint8_t>(in.pick(4));
        d[15] = static_cast<std::uint8_t>(in.pick(4));
        d[16] = static_cast<std::uint8_t>(in.pick(4));
        d[17] = configurations;
        return d;
    }

    struct Interface {
        std::uint8_t number, alternate, endpoints, interfaceClass;
        Bytes endpointAddresses;
    };

    // A well-formed configuration set of the input's shape.
    Bytes configurationSet(std::uint8_t value, bool hub, std::vector<Interface>& interfaces) {
        static constexpr std::uint8_t kClasses[] = {0x01, 0x02, 0x03, 0x07, 0x08, 0x0A,
                                                    0x0B, 0x0E, 0x10, 0xE0, 0xFE, 0xFF};
        Bytes set = {9,
                     0x02,
                     0,
                     0,
                     0,
                     value,
                     static_cast<std::uint8_t>(in.pick(4)),
                     0xA0,
                     static_cast<std::uint8_t>(in.byte())};
        const unsigned count = hub ? 1 : 1 + in.pick(3);
        for (unsigned i = 0; i < count; ++i) {
            const unsigned alternates = hub ? 1 : 1 + in.pick(2);
            for (unsigned alt = 0; alt < alternates; ++alt) {
                Interface face{static_cast<std::uint8_t>(i),
                               static_cast<std::uint8_t>(alt),
                               static_cast<std::uint8_t>(hub ? 1 : in.pick(4)),
                               hub ? std::uint8_t{0x09} : kClasses[in.pick(sizeof kClasses)],
                               {}};
                set.insert(set.end(), {9, 0x04, face.number, face.alternate, face.endpoints,
                                       face.interfaceClass, in.byte(), in.byte(),
                                       static_cast<std::uint8_t>(in.pick(5))});
                // Class-specific descriptors of any length and content.
                for (unsigned k = in.pick(3); k > 0; --k) {
                    static constexpr std::uint8_t kTypes[] = {0x21, 0x24, 0x25, 0x29, 0x0B};
                    const std::uint8_t length = static_cast<std::uint8_t>(3 + in.pick(18));
                    Bytes extra = in.bytes(length - 2u);
                    extra.resize(length - 2u, 0);
                    set.push_back(length);
                    set.push_back(kTypes[in.pick(sizeof kTypes)]);
                    set.insert(set.end(), extra.begin(), extra.end());
                }
                for (std::uint8_t e = 0; e < face.endpoints; ++e) {
                    const std::uint8_t address =
                        static_cast<std::uint8_t>((in.chance(4) ? 0x80 : 0x00) | (e + 1));
                    face.endpointAddresses.push_back(address);
                    set.insert(set.end(), {7, 0x05, address, static_cast<std::uint8_t>(in.pick(4)),
                                           static_cast<std::uint8_t>(8 << in.pick(4)), 0,
                                           static_cast<std::uint8_t>(in.pick(16))});
                    if (in.chance(1)) {
                        set.insert(set.end(), {6, 0x30, in.byte(), in.byte(), 0, 0});
                    }
                }
                interfaces.push_back(std::move(face));
            }
        }
        set[4] = static_cast<std::uint8_t>(count);
        put16(set, 2, static_cast<unsigned>(set.size()));
        return set;
    }

    std::string endpointType(std::uint8_t attributes) {
        static const char* kTypes[] = {"Control", "Isoc", "Bulk", "Interrupt"};
        return kTypes[attributes & 3];
    }

    // A device or hub (or the root hub of `bus`, named usbB) in `at`.
    void device(const std::string& name, const std::string& at, unsigned bus, int depth) {
        ++devices;
        const bool root = depth == 0;
        const bool hub = root || (depth < kMaxDepth && in.chance(2));
        const unsigned ports = hub ? in.pick(root ? 8 : 5) : 0;
        folder(at);
        entry(name, at);

        const std::uint8_t configurations = static_cast<std::uint8_t>(1 + in.pick(2));
        const Bytes head = deviceDescriptor(hub               ? 0x09
                                            : in.pick(3) == 0 ? 0xEF
                                                              : 0x00,
                                            configurations);
        std::vector<std::vector<Interface>> interfaces(configurations);
        Bytes descriptors = head;
        for (std::uint8_t c = 0; c < configurations; ++c) {
            const Bytes set =
                configurationSet(static_cast<std::uint8_t>(c + 1), hub, interfaces[c]);
            descriptors.insert(descriptors.end(), set.begin(), set.end());
        }
        // The descriptors file: as the kernel keeps it, or cut, random,
        // oversized, flipped, missing or a folder.
        switch (in.pick(48)) {
            case 0:
            case 1:
            case 2:
                descriptors.resize(in.pick(static_cast<unsigned>(descriptors.size())));
                break;
            case 3:
            case 4:
                descriptors = in.bytes(in.pick(255));
                break;
            case 5:
                descriptors.resize(kHugeDescriptors, 0x09);
                break;
            case 6:
            case 7:
            case 8:
            case 9:
                descriptors[in.pick(static_cast<unsigned>(descriptors.size()))] ^= in.byte();
                break;
            default:
                break;
        }
        switch (in.pick(16)) {
            case 0:
                break;
            case 1:
                folder(at + "/descriptors");
                break;
            default:
                write(at + "/descriptors", descriptors.data(), descriptors.size());
                break;
        }

        static const char* kSpeeds[] = {"1.5", "12", "480", "5000", "10000", "20000"};
        attribute(at, "speed", in.chance(7) ? kSpeeds[in.pick(6)] : in.text(in.pick(8)));
        const unsigned devnum = root ? 1 : 2 + static_cast<unsigned>(devices);
        attribute(at, "devnum", std::to_string(devnum));
        attribute(at, "busnum", std::to_string(bus));
        const unsigned active = in.pick(4);  // 0: not configured
        attribute(at, "bConfigurationValue", active == 0 ? "" : std::to_string(active));
        attribute(at, "maxchild", std::to_string(ports));
        attribute(at, "bmAttributes", hex(in.byte(), 2));
        attribute(at, "idVendor", hex(head[8] | head[9] << 8, 4));
        attribute(at, "idProduct", hex(head[10] | head[11] << 8, 4));
        for (const char* text : {"manufacturer", "product", "serial", "configuration"}) {
            attribute(at, text, in.text(in.pick(40)));
        }
        if (in.chance(6)) {
            driverLink(at, hub ? "hub" : "usb");
        }

        // The interfaces of the active configuration, each in its current
        // alternate setting, with their endpoints.
        if (active >= 1 && active <= configurations) {
            std::map<std::uint8_t, const Interface*> current;
            for (const Interface& face : interfaces[active - 1]) {
                if (!current.count(face.number) || in.chance(2)) {
                    current[face.number] = &face;
                }
            }
            for (const auto& [number, face] : current) {
                const std::string entryName =
                    name + ":" + std::to_string(active) + "." + std::to_string(number);
                const std::string path = at + "/" + entryName;
                folder(path);
                entry(entryName, path);
                attribute(path, "bInterfaceNumber", hex(face->number, 2));
                char alternate[8];
                std::snprintf(alternate, sizeof alternate, "%2d", face->alternate);
                attribute(path, "bAlternateSetting", alternate);
                attribute(path, "bNumEndpoints", hex(face->endpoints, 2));
                attribute(path, "bInterfaceClass", hex(face->interfaceClass, 2));
                attribute(path, "interface", in.text(in.pick(24)));
                if (in.chance(5)) {
                    static const char* kDrivers[] = {"usbhid",      "snd-usb-audio", "cdc_acm",
                                                     "usb-storage", "hub",           "uvcvideo"};
                    driverLink(path, kDrivers[in.pick(6)]);
                }
                for (std::uint8_t address : face->endpointAddresses) {
                    const std::string ep = path + "/ep_" + hex(address, 2);
                    folder(ep);
                    const std::uint8_t attributes = static_cast<std::uint8_t>(in.pick(4));
                    attribute(ep, "bEndpointAddress", hex(address, 2));
                    attribute(ep, "bmAttributes", hex(attributes, 2));
                    attribute(ep, "bLength", "07");
                    attribute(ep, "wMaxPacketSize", hex(8u << in.pick(7), 4));
                    attribute(ep, "bInterval", hex(in.byte(), 2));
                    attribute(ep, "type", endpointType(attributes));
                    attribute(ep, "direction", (address & 0x80) ? "in" : "out");
                }
            }
            // An interface folder of a configuration that is not active.
            if (in.chance(1)) {
                const std::string odd = name + ":" + std::to_string(active + 1) + ".0";
                folder(at + "/" + odd);
                entry(odd, at + "/" + odd);
                attribute(at + "/" + odd, "bNumEndpoints", hex(in.byte(), 2));
            }
        }
        folder(at + "/ep_00");

        // The usbfs node (missing for some).
        if (!in.chance(1)) {
            char node[32];
            std::snprintf(node, sizeof node, "/bus/usb/%03u/%03u", bus, devnum);
            folder(fs::path(dev + node).parent_path().string());
            write(dev + node, "");
        }

        for (unsigned port = 1; port <= ports && devices < kMaxDevices; ++port) {
            if (in.pick(3) == 0) {
                continue;  // an empty port
            }
            const std::string child = root ? std::to_string(bus) + "-" + std::to_string(port)
                                           : name + "." + std::to_string(port);
            device(child, at + "/" + child, bus, depth + 1);
        }
    }

    void controller(unsigned bus) {
        const std::string pci = "0000:00:1" + std::to_string(bus % 10) + ".0";
        const std::string at = sys + "/devices/pci0000:00/" + pci;
        folder(at);
        const unsigned vendor = in.word();
        const unsigned model = in.word();
        attribute(at, "vendor", "0x" + hex(vendor, 4));
        attribute(at, "device", "0x" + hex(model, 4));
        attribute(at, "modalias", "pci:v0000" + hex(vendor, 4) + "d0000" + hex(model, 4));
        if (in.chance(6)) {
            std::error_code ignored;
            fs::create_directory_symlink("../../../bus/pci/drivers/xhci_hcd", at + "/driver",
                                         ignored);
        }
        device("usb" + std::to_string(bus), at + "/usb" + std::to_string(bus), bus, 0);
    }

    void build() {
        folder(sys + "/bus/usb/devices");
        folder(sys + "/devices/pci0000:00");
        folder(dev + "/bus/usb");
        const unsigned controllers = in.pick(3);  // 0: a machine without USB controllers
        for (unsigned c = 1; c <= controllers; ++c) {
            controller(in.chance(7) ? c : 1 + in.pick(12));
        }
        // Entries the kernel never makes.
        if (in.chance(1)) {
            static const char* kStray[] = {"usb",    "usb0x1", "1-",      "1-0",
                                           "1-1..2", "../x",   "1-1:1.0", "usb99999999999"};
            const std::string stray = kStray[in.pick(8)];
            folder(sys + "/bus/usb/devices/" + stray);
            write(sys + "/bus/usb/devices/" + stray + "/maxchild", "4\n");
        }
    }
};

FakeSysfs::FakeSysfs() {
    const fs::path base =
        fs::is_directory("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
    std::string pattern = (base / "kavrolen-fuzz-sysfs-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) {
        root_ = fs::canonical(pattern).string();
    }
}

FakeSysfs::~FakeSysfs() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}

void FakeSysfs::build(FuzzInput& in) {
    std::error_code ignored;
    fs::remove_all(sysRoot(), ignored);
    fs::remove_all(devRoot(), ignored);
    Builder builder{in, sysRoot(), devRoot()};
    builder.build();
}

namespace {

class FuzzUsbfsDevice : public UsbfsDevice {
public:
    FuzzUsbfsDevice(FuzzUsbfs& usbfs, std::string node) : usbfs_(usbfs), node_(std::move(node)) {}
    int getDescriptor(std::uint16_t wValue, std::uint16_t wIndex, std::uint16_t wLength,
                      std::chrono::milliseconds timeout, std::vector<std::uint8_t>& data) override {
        return usbfs_.getDescriptor(node_, wValue, wIndex, wLength, timeout, data);
    }
    int connected() override { return 0; }

private:
    FuzzUsbfs& usbfs_;
    std::string node_;
};

}  // namespace

int FuzzUsbfs::open(const std::string& node, std::unique_ptr<UsbfsDevice>& device,
                    UsbfsIdentity& identity) {
    identity = UsbfsIdentity{};
    device = std::make_unique<FuzzUsbfsDevice>(*this, node);
    return 0;
}

int FuzzUsbfs::getDescriptor(const std::string& node, std::uint16_t wValue, std::uint16_t wIndex,
                             std::uint16_t wLength, std::chrono::milliseconds,
                             std::vector<std::uint8_t>& data) {
    auto [it, added] = answers_.try_emplace({node, wValue, wIndex});
    Answer& answer = it->second;
    if (added) {
        static constexpr int kErrors[] = {EPIPE,  ETIMEDOUT, ENODEV, EPROTO,    EOVERFLOW,
                                          EACCES, EIO,       ENOENT, ESHUTDOWN, EILSEQ};
        const std::uint8_t outcome = in_.byte();
        if (outcome >= 0xC0) {
            answer.error = kErrors[outcome % (sizeof kErrors / sizeof kErrors[0])];
        } else if ((wValue >> 8) == 0x03 && outcome < 0x80) {
            // A well-formed string descriptor of the input's text.
            const std::string text = in_.text(in_.pick(40));
            answer.bytes = {static_cast<std::uint8_t>(2 + 2 * text.size()), 0x03};
            for (char c : text) {
                answer.bytes.push_back(static_cast<std::uint8_t>(c));
                answer.bytes.push_back((wValue & 0xFF) == 0 ? 0x04 : 0x00);
            }
        } else {
            answer.bytes = in_.bytes(in_.pick(80));
        }
    }
    if (answer.error != 0) {
        return answer.error;
    }
    data.assign(answer.bytes.begin(),
                answer.bytes.begin() + static_cast<std::ptrdiff_t>(
                                           std::min<std::size_t>(wLength, answer.bytes.size())));
    return 0;
}

int FuzzUsbfs::checkAccess(const std::string& node) {
    const auto [it, added] = access_.try_emplace(node, 0);
    if (added) {
        static constexpr int kErrors[] = {EACCES, EPERM, ENOENT};
        const std::uint8_t b = in_.byte();
        it->second = b >= 0xE0 ? kErrors[b % 3] : 0;
    }
    return it->second;
}

HardwareName FuzzHardwareNames::lookup(const std::string& modalias) {
    const std::size_t h = std::hash<std::string>{}(modalias);
    if (h % 3 == 0) {
        return {};
    }
    return {h % 2 == 0 ? "" : "Vendor " + modalias.substr(0, 12),
            "Model " + std::to_string(h % 1000)};
}

}  // namespace kavrolen::fuzz
