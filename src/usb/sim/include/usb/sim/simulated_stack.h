// SPDX-License-Identifier: Apache-2.0
// A simulated USB stack: host controllers, hubs to any depth and the devices
// on their ports, with every answer the hub driver would give and the faults
// a live stack shows (failing requests, requests that never complete, odd
// descriptors). It is described by a JSON fixture (docs/fixture-format.md),
// can be built or inspected as the plain structure below, and answers the
// requests of the seam as a UsbStackModel.
//
// Nothing here throws: reading a fixture yields the stack or an error text
// that names the file and the place in it.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "usb/seam/hub_driver_backend.h"

namespace kavrolen::sim {

// How one request ends: 0 for success, a Windows error code, or
// kRequestNeverCompletes for a request that is accepted and never completes
// (the caller's wait runs out and gives 1460).
using Outcome = WnResult;

// The code a stalled request gives: what the hub driver answers for a
// descriptor or string the device does not have.
inline constexpr WnResult kStalled = wn_error::kGenFailure;  // 31

// What a device returns to one descriptor request: its bytes (the reply is
// cut to the request's wLength), or the request's error when `error` is not 0
// (then `bytes` is not used).
struct Reply {
    Outcome error = 0;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Reply&) const = default;
};

// One string descriptor: a well-formed descriptor made from `text`, or the
// raw `bytes` when `text` is empty (for odd descriptors), or a failing
// request when `error` is not 0. Index 0 is the language list; when the
// device has no such entry the list is made from the languages of its other
// strings, in the order they first appear.
struct StringEntry {
    std::uint8_t index = 0;
    std::uint16_t languageId = 0x0409;  // always 0 for index 0
    std::optional<std::u16string> text;
    std::vector<std::uint8_t> bytes;
    Outcome error = 0;
    bool operator==(const StringEntry&) const = default;
};

// An answer to one exact GET_DESCRIPTOR request, as a capture records it. It
// takes precedence over the named descriptor fields of the device. When
// `wLength` is set it answers only requests of that length, and it is
// preferred to an answer without a length.
struct DescriptorAnswer {
    std::uint16_t wValue = 0;
    std::uint16_t wIndex = 0;
    std::optional<std::uint16_t> wLength;
    Reply reply;
    bool operator==(const DescriptorAnswer&) const = default;
};

// The port state the hub reports with the connection information.
struct Connection {
    std::uint32_t connectionStatus = 1;  // USB_CONNECTION_STATUS: 1 device connected
    std::uint8_t speed = 1;              // 0 low, 1 full, 2 high, 3 super speed
    std::uint16_t deviceAddress = 0;
    std::uint8_t currentConfigurationValue = 0;
    // NumberOfOpenPipes; the number of `pipes` when not set.
    std::optional<std::uint32_t> numberOfOpenPipes;
    // The endpoint descriptors (7 bytes) of the open pipes, at most 30.
    std::vector<std::array<std::uint8_t, 7>> pipes;
    bool operator==(const Connection&) const = default;
};

// What is plugged into a port: a device, or the device part of a hub.
struct Device {
    Connection connection;
    // Returned with the connection information (all zero when not set) and
    // for GET_DESCRIPTOR of the device descriptor (stalls when not set).
    std::optional<std::array<std::uint8_t, 18>> deviceDescriptor;
    std::vector<Reply> configurations;  // by configuration index
    std::optional<Reply> qualifier;     // stalls when not set
    std::vector<Reply> otherSpeedConfigurations;
    std::vector<StringEntry> strings;
    std::vector<DescriptorAnswer> descriptorAnswers;
    std::u16string driverKey;  // of the device node; found by the description lookup
    Outcome driverKeyError = 0;
    std::u16string description;
    // How the platform names and numbers the device (a hub's device part
    // holds the hub's). Its bus is the controller's; a device number that is
    // not given is the connection's address (when it is 1 to 127).
    NodeIdentity identity;
    bool operator==(const Device&) const = default;
};

struct Port;

// A root hub or an external hub.
struct Hub {
    // Opened as "\\.\" followed by the name. The name is what the root hub
    // name request (root hub) or the connection name request on the parent's
    // port (external hub) returns, unless `nameError` is set.
    std::u16string name;
    Outcome nameError = 0;
    WnResult openError = 0;
    Outcome nodeInformationError = 0;
    // bNumberOfPorts; the number of `ports` when not set. Ports beyond the
    // list are empty.
    std::optional<std::uint8_t> numberOfPorts;
    // The hub descriptor of the node information (its port count is replaced
    // by numberOfPorts); when empty, the node information holds the port
    // count alone (bDescriptorLength 0).
    std::vector<std::uint8_t> hubDescriptor;
    bool busPowered = false;
    std::vector<Port> ports;  // port 1 first
    // A root hub's identity (an external hub's is in its device part). Its
    // bus is the controller's; its device number is not known unless given.
    NodeIdentity identity;
    bool operator==(const Hub&) const = default;
};

struct Port {
    Outcome connectionInformationError = 0;
    std::optional<Device> device;  // nothing plugged in when not set
    std::optional<Hub> hub;        // set when `device` is a hub
    bool operator==(const Port&) const = default;
};

struct HostController {
    std::u16string path;  // the device interface path it is opened by
    WnResult openError = 0;
    std::u16string driverKey;
    Outcome driverKeyError = 0;
    std::u16string description;
    // The root hub name request stalls when there is none.
    std::optional<Hub> rootHub;
    // The controller's bus number (its position in the list, from 1, when not
    // given), kernel name and driver; the device number is not used.
    NodeIdentity identity;
    bool operator==(const HostController&) const = default;
};

// The longest wait a fixture may ask for: the live backend's own, so that a
// fixture with many requests that never complete cannot stall the program.
inline constexpr std::chrono::milliseconds kMaxRequestTimeout{500};

struct SimulatedStack {
    std::chrono::milliseconds requestTimeout{500};
    std::vector<HostController> hostControllers;
    bool operator==(const SimulatedStack&) const = default;
};

// The outcome of reading a fixture: the stack, or an error text such as
// "demo.json: /hostControllers/0/rootHub/ports/2/device/configurations/1:
// expected hex text" or "demo.json:12:7: syntax error ...".
struct FixtureLoad {
    std::optional<SimulatedStack> stack;
    std::string error;
    explicit operator bool() const { return stack.has_value(); }
};

// The largest fixture file that is read: far beyond a capture of a large
// live stack (a few MB), and a bound for a name that is no fixture at all
// (/dev/zero), which is refused once this much has been read.
inline constexpr std::size_t kMaxFixtureFileBytes = 256 * 1024 * 1024;

// The largest descriptor file a fixture may refer to: the eight configurations
// of 64 KiB that the kernel keeps at most, as hex text.
inline constexpr std::size_t kMaxDescriptorFileBytes = 4 * 1024 * 1024;

// Supplies the text of a file that a fixture refers to ("descriptorsFile",
// "otherSpeedFile"). It need not give more than kMaxDescriptorFileBytes + 1
// bytes: a longer text is refused. Returns false with `error` set when it
// cannot; the error must not quote the file.
using FixtureFileReader =
    std::function<bool(const std::string& reference, std::string& text, std::string& error)>;

// Reads a fixture from JSON text; `sourceName` names it in error texts. File
// references fail unless `files` is given.
FixtureLoad parseFixture(std::string_view jsonText, std::string_view sourceName,
                         const FixtureFileReader& files = {});

// Reads a fixture file. The files it refers to are read from its folder: only
// regular files, none that lies outside the folder (through a symbolic link
// either), none larger than kMaxDescriptorFileBytes.
FixtureLoad loadFixtureFile(const std::string& path);

// True when `reference` names a file inside a fixture's folder: not empty,
// not absolute (not "/x", "\\x" or "C:x"), and no ".." that leads above the
// folder ('/' and '\\' both separate). Else false with `error` set.
bool checkDescriptorFileName(const std::string& reference, std::string& error);

// Reads a descriptor file that a fixture in `folder` refers to, by the rules
// of loadFixtureFile: the FixtureFileReader of a fixture read from a file.
bool readDescriptorFile(const std::string& folder, const std::string& reference, std::string& text,
                        std::string& error);

// The JSON text of a stack; reading it back gives an equal stack.
std::string writeFixture(const SimulatedStack& stack);

// The built-in demo stack, compiled into the program.
FixtureLoad demoStack();

// Answers the requests of the seam from a stack.
class SimulatedUsbStack : public UsbStackModel {
public:
    explicit SimulatedUsbStack(SimulatedStack stack);
    ~SimulatedUsbStack() override;

    const SimulatedStack& stack() const { return stack_; }

    WnResult hostControllerPaths(std::vector<std::u16string>& paths) override;
    WnResult openNode(std::u16string_view path, ModelNode& node) override;
    WnResult hcdDriverKeyName(const ModelNode& controller, std::u16string& key) override;
    WnResult rootHubName(const ModelNode& controller, std::u16string& name) override;
    WnResult hubInformation(const ModelNode& hub, HubInformation& info) override;
    WnResult connectionInformation(const ModelNode& hub, std::uint32_t port,
                                   PortConnection& connection) override;
    WnResult connectionName(const ModelNode& hub, std::uint32_t port,
                            std::u16string& name) override;
    WnResult connectionDriverKeyName(const ModelNode& hub, std::uint32_t port,
                                     std::u16string& key) override;
    WnResult getDescriptor(const ModelNode& hub, std::uint32_t port, std::uint16_t wValue,
                           std::uint16_t wIndex, std::uint16_t wLength,
                           std::vector<std::uint8_t>& data) override;
    WnResult findDeviceDescriptionByDriverKey(std::u16string_view driverKey,
                                              std::u16string& description) override;
    std::chrono::milliseconds requestTimeout() const override { return stack_.requestTimeout; }
    WnResult nodeIdentity(const ModelNode& node, std::uint32_t port, IdentityParts parts,
                          NodeIdentity& identity) override;

private:
    // The fixture's identity of a node, every part of it.
    WnResult identityOf(const ModelNode& node, std::uint32_t number, NodeIdentity& identity);
    struct Index;
    const Hub* hubOf(const ModelNode& node) const;
    const HostController* controllerOf(const ModelNode& node) const;

    SimulatedStack stack_;
    std::unique_ptr<Index> index_;
};

// A backend that answers from the stack, ready for a UsbTopology.
std::shared_ptr<PlatformBackend> makeSimulatedBackend(SimulatedStack stack);

}  // namespace kavrolen::sim
