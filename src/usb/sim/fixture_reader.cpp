// SPDX-License-Identifier: Apache-2.0
// Reads a fixture: JSON text into a SimulatedStack, checking every member so
// that a mistake in a fixture is reported with its place instead of giving a
// stack that quietly answers something else.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <system_error>
#include <tuple>
#include <utility>

#include "usb/sim/fixture_text.h"
#include "usb/sim/simulated_stack.h"

namespace kavrolen::sim {
namespace {

using Json = nlohmann::ordered_json;
using detail::formatHex16;

// A fault found in the fixture: the JSON pointer of the place and the text.
struct FixtureError {
    std::string pointer;
    std::string message;
};

[[noreturn]] void fail(const std::string& at, std::string message) {
    throw FixtureError{at, std::move(message)};
}

std::string member(const std::string& at, std::string_view key) {
    std::string escaped;
    for (char c : key) {
        if (c == '~') {
            escaped += "~0";
        } else if (c == '/') {
            escaped += "~1";
        } else {
            escaped.push_back(c);
        }
    }
    return at + "/" + escaped;
}

std::string element(const std::string& at, std::size_t i) {
    return at + "/" + std::to_string(i);
}

const char* typeName(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::boolean:
            return "true or false";
        case Json::value_t::number_float:
            return "a fractional number";
        default:
            return "a number";
    }
}

// Hubs below this depth are refused: the USB allows five tiers of external
// hubs, and a bound keeps a hostile fixture from exhausting the stack.
constexpr int kMaxHubDepth = 32;

constexpr std::uint32_t kMaxRequestTimeoutMs = 3600000;

const std::initializer_list<std::string_view> kDeviceMembers = {"connection",
                                                                "deviceDescriptor",
                                                                "configurations",
                                                                "qualifier",
                                                                "otherSpeedConfigurations",
                                                                "descriptorsFile",
                                                                "otherSpeedFile",
                                                                "strings",
                                                                "descriptorAnswers",
                                                                "driverKey",
                                                                "driverKeyError",
                                                                "description"};

// How the platform names and numbers a device or root hub.
const std::initializer_list<std::string_view> kIdentityMembers = {
    "deviceNumber", "kernelName", "driver",     "interfaceDrivers",
    "speedKbps",    "vendorName", "productName"};

// Bus and device numbers as the Linux kernel gives them.
constexpr std::uint32_t kMaxBusOrDeviceNumber = 999;

const std::initializer_list<std::string_view> kHubMembers = {
    "name",          "nameError",     "openError",  "nodeInformationError",
    "numberOfPorts", "hubDescriptor", "busPowered", "ports"};

class Reader {
public:
    explicit Reader(const FixtureFileReader& files) : files_(files) {}

    SimulatedStack stack(const Json& root) {
        const std::string at;
        if (!root.is_object()) {
            fail(at, std::string("expected an object, found ") + typeName(root));
        }
        checkMembers(root, at, {{"formatVersion", "requestTimeoutMs", "hostControllers"}});
        SimulatedStack stack;
        if (const Json* version = find(root, "formatVersion")) {
            if (integer(*version, member(at, "formatVersion"), 0xFFFF) != 1) {
                fail(member(at, "formatVersion"), "this program reads format version 1");
            }
        }
        if (const Json* timeout = find(root, "requestTimeoutMs")) {
            stack.requestTimeout = std::chrono::milliseconds(
                integer(*timeout, member(at, "requestTimeoutMs"), kMaxRequestTimeoutMs));
        }
        if (const Json* controllers = find(root, "hostControllers")) {
            const std::string list = member(at, "hostControllers");
            expectArray(*controllers, list);
            for (std::size_t i = 0; i < controllers->size(); ++i) {
                stack.hostControllers.push_back(controller((*controllers)[i], element(list, i)));
            }
            // Port paths are made of bus numbers, so no two controllers may
            // share one (a controller without a bus number has its place).
            std::map<std::uint32_t, std::size_t> buses;
            for (std::size_t i = 0; i < stack.hostControllers.size(); ++i) {
                const std::uint32_t bus = stack.hostControllers[i].identity.busNumber.value_or(
                    static_cast<std::uint32_t>(i + 1));
                if (const auto [it, added] = buses.emplace(bus, i); !added) {
                    fail(element(list, i), "bus " + std::to_string(bus) +
                                               " is also the bus of host controller " +
                                               std::to_string(it->second) +
                                               " (a controller without \"busNumber\" has its "
                                               "place in the list, from 1)");
                }
            }
        }
        return stack;
    }

private:
    // --- Members and plain values -------------------------------------

    static const Json* find(const Json& object, std::string_view key) {
        const auto found = object.find(std::string(key));
        return found == object.end() ? nullptr : &*found;
    }

    // Every object may carry a "comment"; any other member must be known.
    static void checkMembers(const Json& object, const std::string& at,
                             std::initializer_list<std::initializer_list<std::string_view>> known) {
        for (const auto& [key, value] : object.items()) {
            if (key == "comment") {
                continue;
            }
            bool found = false;
            for (const auto& list : known) {
                for (std::string_view name : list) {
                    found = found || key == name;
                }
            }
            if (!found) {
                fail(member(at, key), "unknown member \"" + key + "\"");
            }
        }
    }

    static void expectObject(const Json& v, const std::string& at) {
        if (!v.is_object()) {
            fail(at, std::string("expected an object, found ") + typeName(v));
        }
    }

    static void expectArray(const Json& v, const std::string& at) {
        if (!v.is_array()) {
            fail(at, std::string("expected an array, found ") + typeName(v));
        }
    }

    // A non-negative integer: a JSON number, or text in decimal or with 0x.
    static std::uint64_t integer(const Json& v, const std::string& at, std::uint64_t max) {
        const std::string expected = "expected an integer from 0 to " + std::to_string(max) +
                                     " (a number, or text such as \"0x1F\")";
        std::uint64_t value = 0;
        if (v.is_number_unsigned()) {
            value = v.get<std::uint64_t>();
        } else if (v.is_string()) {
            const std::string& text = v.get_ref<const std::string&>();
            std::string_view digits = text;
            int base = 10;
            if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
                digits.remove_prefix(2);
                base = 16;
            }
            if (digits.empty() || digits.size() > 16) {
                fail(at, expected + ", found \"" + text + "\"");
            }
            for (char c : digits) {
                int d = -1;
                if (c >= '0' && c <= '9') {
                    d = c - '0';
                } else if (base == 16 && c >= 'a' && c <= 'f') {
                    d = c - 'a' + 10;
                } else if (base == 16 && c >= 'A' && c <= 'F') {
                    d = c - 'A' + 10;
                }
                if (d < 0 || value > (max - static_cast<std::uint64_t>(d)) / base) {
                    fail(at, expected + ", found \"" + text + "\"");
                }
                value = value * base + static_cast<std::uint64_t>(d);
            }
        } else if (v.is_number_integer()) {
            fail(at, expected + ", found " + v.dump());
        } else {
            fail(at, expected + ", found " + typeName(v));
        }
        if (value > max) {
            fail(at, expected + ", found " + std::to_string(value));
        }
        return value;
    }

    static std::u16string text(const Json& v, const std::string& at) {
        if (!v.is_string()) {
            fail(at, std::string("expected a string, found ") + typeName(v));
        }
        // The JSON reader has already refused text that is not valid UTF-8.
        return utf8ToUtf16(v.get_ref<const std::string&>());
    }

    static bool boolean(const Json& v, const std::string& at) {
        if (!v.is_boolean()) {
            fail(at, std::string("expected true or false, found ") + typeName(v));
        }
        return v.get<bool>();
    }

    static std::vector<std::uint8_t> hex(const Json& v, const std::string& at) {
        if (!v.is_string()) {
            fail(at,
                 std::string("expected hex text such as \"12 01 00 02\", found ") + typeName(v));
        }
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!detail::parseHexText(v.get_ref<const std::string&>(), bytes, error)) {
            fail(at, error);
        }
        return bytes;
    }

    template <std::size_t N>
    static std::array<std::uint8_t, N> hexOfSize(const Json& v, const std::string& at) {
        const std::vector<std::uint8_t> bytes = hex(v, at);
        if (bytes.size() != N) {
            fail(at,
                 "expected " + std::to_string(N) + " bytes, found " + std::to_string(bytes.size()));
        }
        std::array<std::uint8_t, N> out{};
        std::copy(bytes.begin(), bytes.end(), out.begin());
        return out;
    }

    // An error code, or "timeout" where a request can hang.
    static Outcome outcome(const Json& v, const std::string& at, bool timeoutAllowed = true) {
        if (v.is_string() && v.get_ref<const std::string&>() == "timeout") {
            if (!timeoutAllowed) {
                fail(at, "opening fails at once; \"timeout\" is for requests");
            }
            return kRequestNeverCompletes;
        }
        Outcome code = 0;
        try {
            code = static_cast<Outcome>(integer(v, at, kRequestNeverCompletes - 1));
        } catch (const FixtureError&) {
            const std::string found = v.is_string() ? "\"" + v.get_ref<const std::string&>() + "\""
                                      : v.is_number() ? v.dump()
                                                      : std::string(typeName(v));
            fail(at, std::string("expected an error code from 1 to 4294967294") +
                         (timeoutAllowed ? " or \"timeout\"" : "") + ", found " + found);
        }
        if (code == 0) {
            fail(at, "an error code is not 0 (leave the member out for success)");
        }
        return code;
    }

    // Hex text, or an object with "hex" or "error".
    static Reply reply(const Json& v, const std::string& at) {
        Reply r;
        if (v.is_string()) {
            r.bytes = hex(v, at);
            return r;
        }
        if (!v.is_object()) {
            fail(at, std::string("expected hex text or an object with \"hex\" or \"error\", "
                                 "found ") +
                         typeName(v));
        }
        checkMembers(v, at, {{"hex", "error"}});
        replyBody(v, at, r);
        return r;
    }

    static void replyBody(const Json& v, const std::string& at, Reply& r) {
        const Json* bytes = find(v, "hex");
        const Json* error = find(v, "error");
        if ((bytes != nullptr) == (error != nullptr)) {
            fail(at, "give either \"hex\" or \"error\"");
        }
        if (bytes) {
            r.bytes = hex(*bytes, member(at, "hex"));
        } else {
            r.error = outcome(*error, member(at, "error"));
        }
    }

    // --- The tree --------------------------------------------------------

    HostController controller(const Json& v, const std::string& at) {
        expectObject(v, at);
        checkMembers(v, at,
                     {{"path", "openError", "driverKey", "driverKeyError", "description", "rootHub",
                       "busNumber", "kernelName", "driver"}});
        HostController c;
        const Json* path = find(v, "path");
        if (!path) {
            fail(at, "a host controller needs a \"path\"");
        }
        c.path = text(*path, member(at, "path"));
        if (c.path.empty()) {
            fail(member(at, "path"), "the path is empty");
        }
        if (const auto [it, added] = controllerPaths_.emplace(c.path, member(at, "path")); !added) {
            fail(member(at, "path"), "this path is used twice (also at " + it->second + ")");
        }
        if (const Json* x = find(v, "openError")) {
            c.openError = outcome(*x, member(at, "openError"), false);
        }
        if (const Json* x = find(v, "driverKey")) {
            c.driverKey = text(*x, member(at, "driverKey"));
        }
        if (const Json* x = find(v, "driverKeyError")) {
            c.driverKeyError = outcome(*x, member(at, "driverKeyError"));
        }
        if (const Json* x = find(v, "description")) {
            c.description = text(*x, member(at, "description"));
        }
        if (const Json* x = find(v, "busNumber")) {
            const std::uint32_t bus = static_cast<std::uint32_t>(
                integer(*x, member(at, "busNumber"), kMaxBusOrDeviceNumber));
            if (bus == 0) {
                fail(member(at, "busNumber"), "bus numbers start at 1");
            }
            c.identity.busNumber = bus;
        }
        identity(v, at, c.identity);
        if (const Json* x = find(v, "rootHub")) {
            const std::string hubAt = member(at, "rootHub");
            expectObject(*x, hubAt);
            checkMembers(*x, hubAt, {kHubMembers, kIdentityMembers});
            c.rootHub.emplace();
            hub(*x, hubAt, *c.rootHub, 0);
            identity(*x, hubAt, c.rootHub->identity);
        }
        return c;
    }

    // The identity members an object holds (those its member check allowed).
    static void identity(const Json& v, const std::string& at, NodeIdentity& id) {
        if (const Json* x = find(v, "deviceNumber")) {
            const std::uint32_t number = static_cast<std::uint32_t>(
                integer(*x, member(at, "deviceNumber"), kMaxBusOrDeviceNumber));
            if (number == 0) {
                fail(member(at, "deviceNumber"), "device numbers start at 1");
            }
            id.deviceNumber = number;
        }
        if (const Json* x = find(v, "kernelName")) {
            id.kernelName = text(*x, member(at, "kernelName"));
        }
        if (const Json* x = find(v, "driver")) {
            id.driver = text(*x, member(at, "driver"));
        }
        if (const Json* x = find(v, "speedKbps")) {
            id.speedKbps =
                static_cast<std::uint32_t>(integer(*x, member(at, "speedKbps"), 0xFFFFFFFF));
        }
        if (const Json* x = find(v, "vendorName")) {
            id.vendorName = text(*x, member(at, "vendorName"));
        }
        if (const Json* x = find(v, "productName")) {
            id.productName = text(*x, member(at, "productName"));
        }
        if (const Json* x = find(v, "interfaceDrivers")) {
            const std::string list = member(at, "interfaceDrivers");
            expectArray(*x, list);
            for (std::size_t i = 0; i < x->size(); ++i) {
                const std::string itemAt = element(list, i);
                const Json& item = (*x)[i];
                expectObject(item, itemAt);
                checkMembers(item, itemAt, {{"interface", "driver"}});
                const Json* number = find(item, "interface");
                const Json* driver = find(item, "driver");
                if (!number || !driver) {
                    fail(itemAt, "an interface driver needs \"interface\" and \"driver\"");
                }
                InterfaceDriver d;
                d.interfaceNumber =
                    static_cast<std::uint8_t>(integer(*number, member(itemAt, "interface"), 255));
                d.driver = text(*driver, member(itemAt, "driver"));
                for (const InterfaceDriver& earlier : id.interfaceDrivers) {
                    if (earlier.interfaceNumber == d.interfaceNumber) {
                        fail(member(itemAt, "interface"), "this interface is given twice");
                    }
                }
                id.interfaceDrivers.push_back(std::move(d));
            }
        }
    }

    void hub(const Json& v, const std::string& at, Hub& h, int depth) {
        if (depth > kMaxHubDepth) {
            fail(at, "hubs are nested more than " + std::to_string(kMaxHubDepth) + " deep");
        }
        if (const Json* x = find(v, "nameError")) {
            h.nameError = outcome(*x, member(at, "nameError"));
        }
        if (const Json* x = find(v, "name")) {
            h.name = text(*x, member(at, "name"));
        }
        if (h.name.empty() && h.nameError == 0) {
            fail(at, "a hub needs a \"name\" (or a \"nameError\")");
        }
        if (!h.name.empty()) {
            if (const auto [it, added] = hubNames_.emplace(h.name, member(at, "name")); !added) {
                fail(member(at, "name"),
                     "this hub name is used twice (also at " + it->second + ")");
            }
        }
        if (const Json* x = find(v, "openError")) {
            h.openError = outcome(*x, member(at, "openError"), false);
        }
        if (const Json* x = find(v, "nodeInformationError")) {
            h.nodeInformationError = outcome(*x, member(at, "nodeInformationError"));
        }
        if (const Json* x = find(v, "numberOfPorts")) {
            h.numberOfPorts =
                static_cast<std::uint8_t>(integer(*x, member(at, "numberOfPorts"), 255));
        }
        if (const Json* x = find(v, "hubDescriptor")) {
            h.hubDescriptor = hex(*x, member(at, "hubDescriptor"));
            if (h.hubDescriptor.size() > 71) {
                fail(member(at, "hubDescriptor"), "a hub descriptor holds at most 71 bytes");
            }
        }
        if (const Json* x = find(v, "busPowered")) {
            h.busPowered = boolean(*x, member(at, "busPowered"));
        }
        if (const Json* x = find(v, "ports")) {
            const std::string list = member(at, "ports");
            expectArray(*x, list);
            const std::size_t limit = h.numberOfPorts.value_or(255);
            if (x->size() > limit) {
                fail(list, "lists " + std::to_string(x->size()) + " ports, more than " +
                               (h.numberOfPorts ? "numberOfPorts (" + std::to_string(limit) + ")"
                                                : std::string("a hub has (255)")));
            }
            for (std::size_t i = 0; i < x->size(); ++i) {
                h.ports.push_back(port((*x)[i], element(list, i), depth));
            }
        }
    }

    Port port(const Json& v, const std::string& at, int depth) {
        Port p;
        if (v.is_null()) {
            return p;  // nothing plugged in
        }
        expectObject(v, at);
        checkMembers(v, at, {{"connectionInformationError", "device", "hub"}});
        if (const Json* x = find(v, "connectionInformationError")) {
            p.connectionInformationError = outcome(*x, member(at, "connectionInformationError"));
        }
        const Json* dev = find(v, "device");
        const Json* hubValue = find(v, "hub");
        if (dev && hubValue) {
            fail(at, "a port holds a \"device\" or a \"hub\", not both");
        }
        if (dev) {
            const std::string devAt = member(at, "device");
            expectObject(*dev, devAt);
            checkMembers(*dev, devAt, {kDeviceMembers, kIdentityMembers});
            p.device.emplace();
            device(*dev, devAt, *p.device);
            identity(*dev, devAt, p.device->identity);
        } else if (hubValue) {
            const std::string hubAt = member(at, "hub");
            expectObject(*hubValue, hubAt);
            checkMembers(*hubValue, hubAt, {kDeviceMembers, kHubMembers, kIdentityMembers});
            p.device.emplace();
            device(*hubValue, hubAt, *p.device);
            identity(*hubValue, hubAt, p.device->identity);
            p.hub.emplace();
            hub(*hubValue, hubAt, *p.hub, depth + 1);
        }
        return p;
    }

    void device(const Json& v, const std::string& at, Device& d) {
        if (const Json* x = find(v, "connection")) {
            d.connection = connection(*x, member(at, "connection"));
        }
        if (const Json* x = find(v, "descriptorsFile")) {
            for (const char* other : {"deviceDescriptor", "configurations"}) {
                if (find(v, other)) {
                    fail(member(at, other), std::string("\"") + other +
                                                "\" and \"descriptorsFile\" cannot both be given");
                }
            }
            std::vector<std::uint8_t> head;
            fileSets(*x, member(at, "descriptorsFile"), 18, "device descriptor", head,
                     d.configurations);
            d.deviceDescriptor.emplace();
            std::copy(head.begin(), head.end(), d.deviceDescriptor->begin());
        }
        if (const Json* x = find(v, "deviceDescriptor")) {
            d.deviceDescriptor = hexOfSize<18>(*x, member(at, "deviceDescriptor"));
        }
        if (const Json* x = find(v, "configurations")) {
            d.configurations = replies(*x, member(at, "configurations"));
        }
        if (const Json* x = find(v, "otherSpeedFile")) {
            for (const char* other : {"qualifier", "otherSpeedConfigurations"}) {
                if (find(v, other)) {
                    fail(member(at, other), std::string("\"") + other +
                                                "\" and \"otherSpeedFile\" cannot both be given");
                }
            }
            Reply qualifier;
            fileSets(*x, member(at, "otherSpeedFile"), 10, "device qualifier", qualifier.bytes,
                     d.otherSpeedConfigurations);
            d.qualifier = std::move(qualifier);
        }
        if (const Json* x = find(v, "qualifier")) {
            d.qualifier = reply(*x, member(at, "qualifier"));
        }
        if (const Json* x = find(v, "otherSpeedConfigurations")) {
            d.otherSpeedConfigurations = replies(*x, member(at, "otherSpeedConfigurations"));
        }
        if (const Json* x = find(v, "strings")) {
            d.strings = strings(*x, member(at, "strings"));
        }
        if (const Json* x = find(v, "descriptorAnswers")) {
            d.descriptorAnswers = answers(*x, member(at, "descriptorAnswers"));
        }
        if (const Json* x = find(v, "driverKey")) {
            d.driverKey = text(*x, member(at, "driverKey"));
        }
        if (const Json* x = find(v, "driverKeyError")) {
            d.driverKeyError = outcome(*x, member(at, "driverKeyError"));
        }
        if (const Json* x = find(v, "description")) {
            d.description = text(*x, member(at, "description"));
        }
    }

    static Connection connection(const Json& v, const std::string& at) {
        expectObject(v, at);
        checkMembers(v, at,
                     {{"status", "speed", "address", "configurationValue", "openPipes", "pipes"}});
        Connection c;
        if (const Json* x = find(v, "status")) {
            c.connectionStatus =
                static_cast<std::uint32_t>(integer(*x, member(at, "status"), 0xFFFFFFFF));
        }
        if (const Json* x = find(v, "speed")) {
            c.speed = static_cast<std::uint8_t>(integer(*x, member(at, "speed"), 255));
        }
        if (const Json* x = find(v, "address")) {
            c.deviceAddress =
                static_cast<std::uint16_t>(integer(*x, member(at, "address"), 0xFFFF));
        }
        if (const Json* x = find(v, "configurationValue")) {
            c.currentConfigurationValue =
                static_cast<std::uint8_t>(integer(*x, member(at, "configurationValue"), 255));
        }
        if (const Json* x = find(v, "openPipes")) {
            c.numberOfOpenPipes =
                static_cast<std::uint32_t>(integer(*x, member(at, "openPipes"), 0xFFFFFFFF));
        }
        if (const Json* x = find(v, "pipes")) {
            const std::string list = member(at, "pipes");
            expectArray(*x, list);
            if (x->size() > 30) {
                fail(list, "the connection information holds at most 30 pipes");
            }
            for (std::size_t i = 0; i < x->size(); ++i) {
                c.pipes.push_back(hexOfSize<7>((*x)[i], element(list, i)));
            }
        }
        return c;
    }

    static std::vector<Reply> replies(const Json& v, const std::string& at) {
        expectArray(v, at);
        std::vector<Reply> out;
        for (std::size_t i = 0; i < v.size(); ++i) {
            out.push_back(reply(v[i], element(at, i)));
        }
        return out;
    }

    static std::vector<StringEntry> strings(const Json& v, const std::string& at) {
        expectArray(v, at);
        std::vector<StringEntry> out;
        std::map<std::pair<unsigned, unsigned>, std::string> seen;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const std::string entryAt = element(at, i);
            const Json& e = v[i];
            expectObject(e, entryAt);
            checkMembers(e, entryAt, {{"index", "language", "text", "hex", "error"}});
            StringEntry s;
            const Json* index = find(e, "index");
            if (!index) {
                fail(entryAt, "a string needs an \"index\"");
            }
            s.index = static_cast<std::uint8_t>(integer(*index, member(entryAt, "index"), 255));
            s.languageId = s.index == 0 ? 0 : 0x0409;
            if (const Json* x = find(e, "language")) {
                s.languageId =
                    static_cast<std::uint16_t>(integer(*x, member(entryAt, "language"), 0xFFFF));
                if (s.index == 0 && s.languageId != 0) {
                    fail(member(entryAt, "language"),
                         "string 0 is the language list and answers every language (use "
                         "\"descriptorAnswers\" for an answer to one language)");
                }
            }
            const Json* textValue = find(e, "text");
            const Json* bytes = find(e, "hex");
            const Json* error = find(e, "error");
            if ((textValue != nullptr) + (bytes != nullptr) + (error != nullptr) != 1) {
                fail(entryAt, "give one of \"text\", \"hex\" and \"error\"");
            }
            if (textValue) {
                if (s.index == 0) {
                    fail(member(entryAt, "text"),
                         "string 0 is the language list; give it as \"hex\"");
                }
                s.text = text(*textValue, member(entryAt, "text"));
                if (s.text->size() > detail::kMaxStringUnits) {
                    fail(member(entryAt, "text"),
                         "a string descriptor holds at most 126 UTF-16 units; this text has " +
                             std::to_string(s.text->size()));
                }
            } else if (bytes) {
                s.bytes = hex(*bytes, member(entryAt, "hex"));
            } else {
                s.error = outcome(*error, member(entryAt, "error"));
            }
            const auto [it, added] =
                seen.emplace(std::pair<unsigned, unsigned>(s.index, s.languageId), entryAt);
            if (!added) {
                fail(entryAt, "string " + std::to_string(s.index) + " in language " +
                                  formatHex16(s.languageId) + " is given twice (also at " +
                                  it->second + ")");
            }
            out.push_back(std::move(s));
        }
        return out;
    }

    static std::vector<DescriptorAnswer> answers(const Json& v, const std::string& at) {
        expectArray(v, at);
        std::vector<DescriptorAnswer> out;
        std::map<std::tuple<unsigned, unsigned, int>, std::string> seen;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const std::string entryAt = element(at, i);
            const Json& e = v[i];
            expectObject(e, entryAt);
            checkMembers(e, entryAt, {{"wValue", "wIndex", "wLength", "hex", "error"}});
            DescriptorAnswer a;
            const Json* value = find(e, "wValue");
            if (!value) {
                fail(entryAt, "an answer needs a \"wValue\"");
            }
            a.wValue =
                static_cast<std::uint16_t>(integer(*value, member(entryAt, "wValue"), 0xFFFF));
            if (const Json* x = find(e, "wIndex")) {
                a.wIndex =
                    static_cast<std::uint16_t>(integer(*x, member(entryAt, "wIndex"), 0xFFFF));
            }
            if (const Json* x = find(e, "wLength")) {
                a.wLength =
                    static_cast<std::uint16_t>(integer(*x, member(entryAt, "wLength"), 0xFFFF));
            }
            replyBody(e, entryAt, a.reply);
            const auto key = std::make_tuple(unsigned{a.wValue}, unsigned{a.wIndex},
                                             a.wLength ? int{*a.wLength} : -1);
            if (const auto [it, added] = seen.emplace(key, entryAt); !added) {
                fail(entryAt, "the same request is answered twice (also at " + it->second + ")");
            }
            out.push_back(std::move(a));
        }
        return out;
    }

    // A file laid out as the Linux sysfs "descriptors" file: one leading
    // descriptor (`headLength` bytes) followed by whole descriptor sets, each
    // as long as the wTotalLength of its header.
    void fileSets(const Json& v, const std::string& at, std::size_t headLength,
                  const char* headName, std::vector<std::uint8_t>& head, std::vector<Reply>& sets) {
        if (!v.is_string()) {
            fail(at, std::string("expected a file name, found ") + typeName(v));
        }
        const std::string& reference = v.get_ref<const std::string&>();
        if (!files_) {
            fail(at, "files can be referred to only from a fixture read from a file");
        }
        std::string content;
        std::string error;
        if (!files_(reference, content, error)) {
            fail(at, error);
        }
        std::vector<std::uint8_t> bytes;
        if (!detail::parseHexText(content, bytes, error)) {
            fail(at, reference + ": " + error);
        }
        if (bytes.size() < headLength) {
            fail(at, reference + ": holds " + std::to_string(bytes.size()) +
                         " bytes, fewer than the " + std::to_string(headLength) + " of a " +
                         headName);
        }
        head.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(headLength));
        std::size_t pos = headLength;
        while (pos < bytes.size()) {
            const std::size_t left = bytes.size() - pos;
            const std::string where = reference + ": the set at byte offset " + std::to_string(pos);
            if (left < 4) {
                fail(at, where + " is cut off after " + std::to_string(left) + " bytes");
            }
            const std::size_t total = bytes[pos + 2] | (bytes[pos + 3] << 8);
            if (total < 9) {
                fail(at, where + " has wTotalLength " + std::to_string(total) +
                             ", less than the 9 bytes of its first descriptor");
            }
            if (total > left) {
                fail(at, where + " has wTotalLength " + std::to_string(total) + ", more than the " +
                             std::to_string(left) + " bytes left");
            }
            Reply set;
            set.bytes.assign(bytes.begin() + static_cast<std::ptrdiff_t>(pos),
                             bytes.begin() + static_cast<std::ptrdiff_t>(pos + total));
            sets.push_back(std::move(set));
            pos += total;
        }
    }

    const FixtureFileReader& files_;
    std::map<std::u16string, std::string> controllerPaths_;
    std::map<std::u16string, std::string> hubNames_;
};

// Watches the parser for a member given twice in one object, which the JSON
// library would silently resolve to the last one.
class DuplicateMemberWatch {
public:
    bool operator()(int, nlohmann::ordered_json::parse_event_t event, Json& parsed) {
        using Event = nlohmann::ordered_json::parse_event_t;
        switch (event) {
            case Event::object_start:
            case Event::array_start:
                frames_.push_back({event == Event::array_start, 0, {}, {}});
                break;
            case Event::key: {
                Frame& frame = frames_.back();
                frame.key = parsed.get<std::string>();
                if (!frame.keys.insert(frame.key).second && !found_) {
                    found_ =
                        FixtureError{pointer(), "the member \"" + frame.key + "\" is given twice"};
                }
                break;
            }
            case Event::object_end:
            case Event::array_end:
                frames_.pop_back();
                nextElement();
                break;
            case Event::value:
                nextElement();
                break;
        }
        return true;
    }

    const std::optional<FixtureError>& found() const { return found_; }

private:
    struct Frame {
        bool isArray;
        std::size_t index;
        std::set<std::string> keys;
        std::string key;
    };

    void nextElement() {
        if (!frames_.empty() && frames_.back().isArray) {
            ++frames_.back().index;
        }
    }

    std::string pointer() const {
        std::string at;
        for (const Frame& frame : frames_) {
            at = frame.isArray ? element(at, frame.index) : member(at, frame.key);
        }
        return at;
    }

    std::vector<Frame> frames_;
    std::optional<FixtureError> found_;
};

// "line:column" of the byte at which the JSON parser stopped.
std::string syntaxPlace(std::string_view text, std::size_t byte) {
    const std::size_t at = byte == 0 ? 0 : std::min(byte - 1, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return std::to_string(line) + ":" + std::to_string(at - lineStart + 1);
}

// The parser's own words without its prefix ("[json.exception...] parse
// error at line 1, column 5: ").
std::string syntaxMessage(const std::string& what) {
    const std::size_t column = what.find(", column ");
    if (column != std::string::npos) {
        const std::size_t colon = what.find(": ", column);
        if (colon != std::string::npos) {
            return what.substr(colon + 2);
        }
    }
    const std::size_t bracket = what.find("] ");
    return bracket == std::string::npos ? what : what.substr(bracket + 2);
}

}  // namespace

FixtureLoad parseFixture(std::string_view jsonText, std::string_view sourceName,
                         const FixtureFileReader& files) {
    FixtureLoad load;
    const std::string source(sourceName);
    try {
        Json root;
        try {
            DuplicateMemberWatch watch;
            root = Json::parse(jsonText.begin(), jsonText.end(), std::ref(watch));
            if (watch.found()) {
                throw *watch.found();
            }
        } catch (const Json::parse_error& e) {
            load.error =
                source + ":" + syntaxPlace(jsonText, e.byte) + ": " + syntaxMessage(e.what());
            return load;
        }
        Reader reader(files);
        load.stack = reader.stack(root);
    } catch (const FixtureError& e) {
        load.stack.reset();
        load.error = source + ": " + (e.pointer.empty() ? std::string("top level") : e.pointer) +
                     ": " + e.message;
    } catch (const std::exception& e) {
        load.stack.reset();
        load.error = source + ": cannot be read: " + e.what();
    }
    return load;
}

namespace {

bool readWholeFile(const std::filesystem::path& path, std::string& text, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int code = errno;
        error = "cannot read " + path.string() + ": " +
                (code != 0 ? std::generic_category().message(code) : std::string("open failed"));
        return false;
    }
    std::ostringstream content;
    content << in.rdbuf();
    if (in.bad()) {
        error = "cannot read " + path.string();
        return false;
    }
    text = content.str();
    return true;
}

}  // namespace

FixtureLoad loadFixtureFile(const std::string& path) {
    FixtureLoad load;
    try {
        std::string text;
        std::string error;
        errno = 0;
        if (!readWholeFile(path, text, error)) {
            load.error = path + ": " + error;
            return load;
        }
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        const FixtureFileReader files = [folder](const std::string& reference, std::string& content,
                                                 std::string& why) {
            const std::filesystem::path target = std::filesystem::path(reference).is_absolute()
                                                     ? std::filesystem::path(reference)
                                                     : folder / reference;
            errno = 0;
            return readWholeFile(target, content, why);
        };
        return parseFixture(text, path, files);
    } catch (const std::exception& e) {
        load.stack.reset();
        load.error = path + ": cannot be read: " + e.what();
        return load;
    }
}

}  // namespace kavrolen::sim
