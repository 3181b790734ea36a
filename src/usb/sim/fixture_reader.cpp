// SPDX-License-Identifier: Apache-2.0
// Reads a fixture: JSON text into a SimulatedStack, checking every member so
// that a mistake in a fixture is reported with its place instead of giving a
// stack that quietly answers something else.
//
// A fixture is untrusted input (a capture attached to a bug report is opened
// by someone else): the JSON is parsed in time linear in its size and nested
// to a bounded depth, and the files it refers to are read only from its own
// folder, only when they are regular files of a bounded size.
#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>
#include <system_error>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "base/file_path.h"
#include "usb/sim/fixture_text.h"
#include "usb/sim/simulated_stack.h"

namespace kavrolen::sim {
namespace {

// The memory of one fixture's JSON tree (its objects, arrays and values; the
// text of strings keeps its own): taken from large blocks and given back all
// at once when the tree is done with. A fixture of some MB is a tree of
// millions of small nodes, and giving them back one by one cost more than
// reading them.
class TreeArena {
public:
    TreeArena() = default;
    TreeArena(const TreeArena&) = delete;
    TreeArena& operator=(const TreeArena&) = delete;

    void* allocate(std::size_t bytes) {
        constexpr std::size_t kAlign = alignof(std::max_align_t);
        bytes = (bytes + kAlign - 1) / kAlign * kAlign;
        if (bytes > kBlockBytes / 4) {
            return blocks_
                .emplace_back(
                    std::make_unique<std::max_align_t[]>(bytes / sizeof(std::max_align_t)))
                .get();
        }
        if (left_ < bytes) {
            next_ =
                reinterpret_cast<std::byte*>(blocks_
                                                 .emplace_back(std::make_unique<std::max_align_t[]>(
                                                     kBlockBytes / sizeof(std::max_align_t)))
                                                 .get());
            left_ = kBlockBytes;
        }
        void* at = next_;
        next_ += bytes;
        left_ -= bytes;
        return at;
    }

    // The arena the trees of this thread are made in, while one is in use.
    static TreeArena*& current() {
        static thread_local TreeArena* arena = nullptr;
        return arena;
    }

private:
    static constexpr std::size_t kBlockBytes = 1 << 20;
    std::vector<std::unique_ptr<std::max_align_t[]>> blocks_;
    std::byte* next_ = nullptr;
    std::size_t left_ = 0;
};

// Makes `arena` the current one for its lifetime.
class ArenaInUse {
public:
    explicit ArenaInUse(TreeArena& arena) : previous_(TreeArena::current()) {
        TreeArena::current() = &arena;
    }
    ~ArenaInUse() { TreeArena::current() = previous_; }
    ArenaInUse(const ArenaInUse&) = delete;
    ArenaInUse& operator=(const ArenaInUse&) = delete;

private:
    TreeArena* previous_;
};

// Allocates from the current arena, or from the heap when none is in use; a
// tree is made and destroyed under one arena (parseFixture), so a block is
// never given back where it did not come from.
template <typename T>
struct TreeAllocator {
    using value_type = T;
    TreeAllocator() = default;
    template <typename U>
    TreeAllocator(const TreeAllocator<U>&) {}
    T* allocate(std::size_t n) {
        if (TreeArena* arena = TreeArena::current()) {
            return static_cast<T*>(arena->allocate(n * sizeof(T)));
        }
        return std::allocator<T>().allocate(n);
    }
    void deallocate(T* p, std::size_t n) {
        if (TreeArena::current() == nullptr) {
            std::allocator<T>().deallocate(p, n);
        }
    }
    template <typename U>
    bool operator==(const TreeAllocator<U>&) const {
        return true;
    }
};

// Objects as sorted maps: a member is found, and a new one added, in
// logarithmic time however many an object has.
using Json = nlohmann::basic_json<std::map, std::vector, std::string, bool, std::int64_t,
                                  std::uint64_t, double, TreeAllocator>;
using detail::formatHex16;

// Hubs below this depth are refused: the USB allows five tiers of external
// hubs, and a bound keeps a hostile fixture from exhausting the stack.
constexpr int kMaxHubDepth = 32;

// JSON values nested deeper than this are refused while parsing. The deepest
// fixture the format allows (hubs 32 deep) nests about 110 levels.
constexpr std::size_t kMaxJsonDepth = 256;

// Bus and device numbers as the Linux kernel gives them.
constexpr std::uint32_t kMaxBusOrDeviceNumber = 999;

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

// --- Plain values: each reader takes the value and its place -------------

void expectObject(const Json& v, const std::string& at) {
    if (!v.is_object()) {
        fail(at, std::string("expected an object, found ") + typeName(v));
    }
}

void expectArray(const Json& v, const std::string& at) {
    if (!v.is_array()) {
        fail(at, std::string("expected an array, found ") + typeName(v));
    }
}

// A non-negative integer: a JSON number, or text in decimal or with 0x.
std::uint64_t integer(const Json& v, const std::string& at, std::uint64_t max) {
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

// An integer that fills its field's type (bytes, words, 32-bit values).
template <typename T>
T whole(const Json& v, const std::string& at) {
    return static_cast<T>(integer(v, at, std::numeric_limits<T>::max()));
}

std::u16string text(const Json& v, const std::string& at) {
    if (!v.is_string()) {
        fail(at, std::string("expected a string, found ") + typeName(v));
    }
    // The JSON reader has already refused text that is not valid UTF-8.
    return utf8ToUtf16(v.get_ref<const std::string&>());
}

bool boolean(const Json& v, const std::string& at) {
    if (!v.is_boolean()) {
        fail(at, std::string("expected true or false, found ") + typeName(v));
    }
    return v.get<bool>();
}

std::vector<std::uint8_t> hex(const Json& v, const std::string& at) {
    if (!v.is_string()) {
        fail(at, std::string("expected hex text such as \"12 01 00 02\", found ") + typeName(v));
    }
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (!detail::parseHexText(v.get_ref<const std::string&>(), bytes, error)) {
        fail(at, error);
    }
    return bytes;
}

template <std::size_t N>
std::array<std::uint8_t, N> hexOfSize(const Json& v, const std::string& at) {
    const std::vector<std::uint8_t> bytes = hex(v, at);
    if (bytes.size() != N) {
        fail(at, "expected " + std::to_string(N) + " bytes, found " + std::to_string(bytes.size()));
    }
    std::array<std::uint8_t, N> out{};
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

// An error code, or "timeout" where a request can hang.
Outcome outcome(const Json& v, const std::string& at, bool timeoutAllowed) {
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
        const std::string found = v.is_string()   ? "\"" + v.get_ref<const std::string&>() + "\""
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

// The outcome of a request, and of an opening (which cannot time out).
Outcome requestOutcome(const Json& v, const std::string& at) {
    return outcome(v, at, true);
}
Outcome openOutcome(const Json& v, const std::string& at) {
    return outcome(v, at, false);
}

std::vector<std::uint8_t> hubDescriptor(const Json& v, const std::string& at) {
    std::vector<std::uint8_t> bytes = hex(v, at);
    if (bytes.size() > 71) {
        fail(at, "a hub descriptor holds at most 71 bytes");
    }
    return bytes;
}

// A bus or device number: from 1 to 999.
std::uint32_t busNumber(const Json& v, const std::string& at) {
    const auto number = static_cast<std::uint32_t>(integer(v, at, kMaxBusOrDeviceNumber));
    if (number == 0) {
        fail(at, "bus numbers start at 1");
    }
    return number;
}
std::uint32_t deviceNumber(const Json& v, const std::string& at) {
    const auto number = static_cast<std::uint32_t>(integer(v, at, kMaxBusOrDeviceNumber));
    if (number == 0) {
        fail(at, "device numbers start at 1");
    }
    return number;
}

const Json* find(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::size_t countGiven(const Json& object, std::initializer_list<std::string_view> keys) {
    std::size_t n = 0;
    for (std::string_view key : keys) {
        n += find(object, key) != nullptr;
    }
    return n;
}

// Every object may carry a "comment"; any other member must be one of the
// known lists.
template <typename... Lists>
void checkMembers(const Json& object, const std::string& at, const Lists&... known) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const std::string& key = it.key();
        if (key == "comment") {
            continue;
        }
        bool found = false;
        const auto look = [&](const auto& rows) {
            for (const auto& row : rows) {
                found = found || key == row.key;
            }
        };
        (look(known), ...);
        if (!found) {
            fail(member(at, key), "unknown member \"" + key + "\"");
        }
    }
}

// --- Members --------------------------------------------------------------

class Reader;

// Where a member is: the object that holds it, its place and its key.
struct MemberPlace {
    const Json& object;
    const std::string& objectAt;
    std::string_view key;
    std::string at() const { return member(objectAt, key); }
};

// One member of an object kind: its key, and how its value is read into the
// structure the object becomes. Members are read in the order of their table.
template <typename Owner>
struct MemberRow {
    std::string_view key;
    void (*read)(Reader& reader, const Json& value, const MemberPlace& place, Owner& owner);
};

template <typename T>
struct FieldOf;
template <typename Owner, typename T>
struct FieldOf<T Owner::*> {
    using OwnerType = Owner;
};

// A member whose value a plain reader turns into one field.
template <auto Field, auto Read>
void into(Reader&, const Json& value, const MemberPlace& place,
          typename FieldOf<decltype(Field)>::OwnerType& owner) {
    owner.*Field = Read(value, place.at());
}

// A member that one of the reader's own functions turns into one field.
template <auto Field, auto Read>
void byReader(Reader& reader, const Json& value, const MemberPlace& place,
              typename FieldOf<decltype(Field)>::OwnerType& owner) {
    owner.*Field = (reader.*Read)(value, place.at());
}

// Reads the members given in `object` with the rows of `table`.
template <typename Owner>
void readMembers(Reader& reader, const Json& object, const std::string& at,
                 std::span<const MemberRow<Owner>> table, Owner& owner) {
    for (const MemberRow<Owner>& row : table) {
        if (const Json* value = find(object, row.key)) {
            row.read(reader, *value, MemberPlace{object, at, row.key}, owner);
        }
    }
}

// The members of each object kind (docs/fixture-format.md), in the order they
// are read; defined below the reader. A new member is one row there.
std::span<const MemberRow<SimulatedStack>> topMembers();
std::span<const MemberRow<HostController>> controllerMembers();
std::span<const MemberRow<Hub>> hubMembers();
std::span<const MemberRow<Hub>> hubPortMembers();
std::span<const MemberRow<Port>> portMembers();
std::span<const MemberRow<Device>> deviceMembers();
std::span<const MemberRow<Connection>> connectionMembers();
std::span<const MemberRow<Reply>> replyMembers();
std::span<const MemberRow<StringEntry>> stringMembers();
std::span<const MemberRow<DescriptorAnswer>> answerMembers();
// How the platform names and numbers a node: the names every node may have,
// a controller's bus, a device's or root hub's number, speed and drivers.
std::span<const MemberRow<NodeIdentity>> nameMembers();
std::span<const MemberRow<NodeIdentity>> busMembers();
std::span<const MemberRow<NodeIdentity>> deviceIdentityMembers();
std::span<const MemberRow<InterfaceDriver>> interfaceDriverMembers();

class Reader {
public:
    explicit Reader(const FixtureFileReader& files) : files_(files) {}

    SimulatedStack stack(const Json& root) {
        const std::string at;
        expectObject(root, at);
        checkMembers(root, at, topMembers());
        SimulatedStack stack;
        readMembers<SimulatedStack>(*this, root, at, topMembers(), stack);
        return stack;
    }

    HostController controller(const Json& v, const std::string& at) {
        expectObject(v, at);
        checkMembers(v, at, controllerMembers(), busMembers(), nameMembers());
        if (!find(v, "path")) {
            fail(at, "a host controller needs a \"path\"");
        }
        HostController c;
        readMembers<HostController>(*this, v, at, controllerMembers(), c);
        readMembers<NodeIdentity>(*this, v, at, busMembers(), c.identity);
        readMembers<NodeIdentity>(*this, v, at, nameMembers(), c.identity);
        return c;
    }

    // Port paths are made of bus numbers, so no two controllers may share
    // one (a controller without a bus number has its place in the list).
    static void busesDiffer(const std::vector<HostController>& controllers, const std::string& at) {
        std::map<std::uint32_t, std::size_t> buses;
        for (std::size_t i = 0; i < controllers.size(); ++i) {
            const std::uint32_t bus =
                controllers[i].identity.busNumber.value_or(static_cast<std::uint32_t>(i + 1));
            if (const auto [it, added] = buses.emplace(bus, i); !added) {
                fail(element(at, i), "bus " + std::to_string(bus) +
                                         " is also the bus of host controller " +
                                         std::to_string(it->second) +
                                         " (a controller without \"busNumber\" has its place "
                                         "in the list, from 1)");
            }
        }
    }

    // The identity members of a device, hub or root hub.
    void identity(const Json& v, const std::string& at, NodeIdentity& id) {
        readMembers<NodeIdentity>(*this, v, at, nameMembers(), id);
        readMembers<NodeIdentity>(*this, v, at, deviceIdentityMembers(), id);
    }

    std::vector<InterfaceDriver> interfaceDrivers(const Json& v, const std::string& at) {
        expectArray(v, at);
        std::vector<InterfaceDriver> out;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const std::string itemAt = element(at, i);
            const Json& item = v[i];
            expectObject(item, itemAt);
            checkMembers(item, itemAt, interfaceDriverMembers());
            if (countGiven(item, {"interface", "driver"}) != 2) {
                fail(itemAt, "an interface driver needs \"interface\" and \"driver\"");
            }
            InterfaceDriver d;
            readMembers<InterfaceDriver>(*this, item, itemAt, interfaceDriverMembers(), d);
            for (const InterfaceDriver& earlier : out) {
                if (earlier.interfaceNumber == d.interfaceNumber) {
                    fail(member(itemAt, "interface"), "this interface is given twice");
                }
            }
            out.push_back(std::move(d));
        }
        return out;
    }

    void controllerPath(const std::u16string& path, const std::string& at) {
        if (path.empty()) {
            fail(at, "the path is empty");
        }
        if (const auto [it, added] = controllerPaths_.emplace(path, at); !added) {
            fail(at, "this path is used twice (also at " + it->second + ")");
        }
    }

    void rootHub(const Json& v, const std::string& at, HostController& c) {
        expectObject(v, at);
        checkMembers(v, at, hubMembers(), hubPortMembers(), nameMembers(), deviceIdentityMembers());
        c.rootHub.emplace();
        hub(v, at, *c.rootHub, 0);
        identity(v, at, c.rootHub->identity);
    }

    void hub(const Json& v, const std::string& at, Hub& h, int depth) {
        if (depth > kMaxHubDepth) {
            fail(at, "hubs are nested more than " + std::to_string(kMaxHubDepth) + " deep");
        }
        readMembers<Hub>(*this, v, at, hubMembers(), h);
        if (h.name.empty() && h.nameError == 0) {
            fail(at, "a hub needs a \"name\" (or a \"nameError\")");
        }
        const int outer = hubDepth_;
        hubDepth_ = depth;
        readMembers<Hub>(*this, v, at, hubPortMembers(), h);
        hubDepth_ = outer;
    }

    void hubName(const std::u16string& name, const std::string& at) {
        if (name.empty()) {
            return;
        }
        if (const auto [it, added] = hubNames_.emplace(name, at); !added) {
            fail(at, "this hub name is used twice (also at " + it->second + ")");
        }
    }

    void ports(const Json& v, const std::string& at, Hub& h) {
        expectArray(v, at);
        const std::size_t limit = h.numberOfPorts.value_or(255);
        if (v.size() > limit) {
            fail(at, "lists " + std::to_string(v.size()) + " ports, more than " +
                         (h.numberOfPorts ? "numberOfPorts (" + std::to_string(limit) + ")"
                                          : std::string("a hub has (255)")));
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
            h.ports.push_back(port(v[i], element(at, i)));
        }
    }

    Port port(const Json& v, const std::string& at) {
        Port p;
        if (v.is_null()) {
            return p;  // nothing plugged in
        }
        expectObject(v, at);
        checkMembers(v, at, portMembers());
        readMembers<Port>(*this, v, at, portMembers(), p);
        return p;
    }

    void portDevice(const Json& v, const std::string& at, Port& p) {
        expectObject(v, at);
        checkMembers(v, at, deviceMembers(), nameMembers(), deviceIdentityMembers());
        p.device.emplace();
        readMembers<Device>(*this, v, at, deviceMembers(), *p.device);
        identity(v, at, p.device->identity);
    }

    void portHub(const Json& v, const std::string& portAt, const std::string& at, Port& p) {
        if (p.device) {
            fail(portAt, "a port holds a \"device\" or a \"hub\", not both");
        }
        expectObject(v, at);
        checkMembers(v, at, deviceMembers(), hubMembers(), hubPortMembers(), nameMembers(),
                     deviceIdentityMembers());
        p.device.emplace();
        readMembers<Device>(*this, v, at, deviceMembers(), *p.device);
        identity(v, at, p.device->identity);
        p.hub.emplace();
        hub(v, at, *p.hub, hubDepth_ + 1);
    }

    Connection connection(const Json& v, const std::string& at) {
        expectObject(v, at);
        checkMembers(v, at, connectionMembers());
        Connection c;
        readMembers<Connection>(*this, v, at, connectionMembers(), c);
        return c;
    }

    // Hex text, or an object with "hex" or "error".
    Reply reply(const Json& v, const std::string& at) {
        Reply r;
        if (v.is_string()) {
            r.bytes = hex(v, at);
            return r;
        }
        if (!v.is_object()) {
            fail(at,
                 std::string("expected hex text or an object with \"hex\" or \"error\", found ") +
                     typeName(v));
        }
        checkMembers(v, at, replyMembers());
        replyBody(v, at, r);
        return r;
    }

    void replyBody(const Json& v, const std::string& at, Reply& r) {
        if (countGiven(v, {"hex", "error"}) != 1) {
            fail(at, "give either \"hex\" or \"error\"");
        }
        readMembers<Reply>(*this, v, at, replyMembers(), r);
    }

    std::vector<Reply> replies(const Json& v, const std::string& at) {
        expectArray(v, at);
        std::vector<Reply> out;
        for (std::size_t i = 0; i < v.size(); ++i) {
            out.push_back(reply(v[i], element(at, i)));
        }
        return out;
    }

    static std::vector<std::array<std::uint8_t, 7>> pipes(const Json& v, const std::string& at) {
        expectArray(v, at);
        if (v.size() > 30) {
            fail(at, "the connection information holds at most 30 pipes");
        }
        std::vector<std::array<std::uint8_t, 7>> out;
        for (std::size_t i = 0; i < v.size(); ++i) {
            out.push_back(hexOfSize<7>(v[i], element(at, i)));
        }
        return out;
    }

    std::vector<StringEntry> strings(const Json& v, const std::string& at) {
        expectArray(v, at);
        std::vector<StringEntry> out;
        out.reserve(v.size());
        // The entry of each (index, language), to name it when one is repeated.
        std::unordered_map<std::uint32_t, std::size_t> seen;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const std::string entryAt = element(at, i);
            const Json& e = v[i];
            expectObject(e, entryAt);
            checkMembers(e, entryAt, stringMembers());
            if (!find(e, "index")) {
                fail(entryAt, "a string needs an \"index\"");
            }
            if (countGiven(e, {"text", "hex", "error"}) != 1) {
                fail(entryAt, "give one of \"text\", \"hex\" and \"error\"");
            }
            StringEntry s;
            readMembers<StringEntry>(*this, e, entryAt, stringMembers(), s);
            const auto [it, added] = seen.emplace(std::uint32_t{s.index} << 16 | s.languageId, i);
            if (!added) {
                fail(entryAt, "string " + std::to_string(s.index) + " in language " +
                                  formatHex16(s.languageId) + " is given twice (also at " +
                                  element(at, it->second) + ")");
            }
            out.push_back(std::move(s));
        }
        return out;
    }

    std::vector<DescriptorAnswer> answers(const Json& v, const std::string& at) {
        expectArray(v, at);
        std::vector<DescriptorAnswer> out;
        out.reserve(v.size());
        std::map<std::tuple<unsigned, unsigned, int>, std::size_t> seen;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const std::string entryAt = element(at, i);
            const Json& e = v[i];
            expectObject(e, entryAt);
            checkMembers(e, entryAt, answerMembers(), replyMembers());
            if (!find(e, "wValue")) {
                fail(entryAt, "an answer needs a \"wValue\"");
            }
            DescriptorAnswer a;
            readMembers<DescriptorAnswer>(*this, e, entryAt, answerMembers(), a);
            replyBody(e, entryAt, a.reply);
            const auto key = std::make_tuple(unsigned{a.wValue}, unsigned{a.wIndex},
                                             a.wLength ? int{*a.wLength} : -1);
            if (const auto [it, added] = seen.emplace(key, i); !added) {
                fail(entryAt, "the same request is answered twice (also at " +
                                  element(at, it->second) + ")");
            }
            out.push_back(std::move(a));
        }
        return out;
    }

    // A file laid out as the Linux sysfs "descriptors" file: one leading
    // descriptor (`headLength` bytes) followed by whole descriptor sets, each
    // as long as the wTotalLength of its header. The file is named relative to
    // the fixture's folder and must stay inside it.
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
        if (content.size() > kMaxDescriptorFileBytes) {
            fail(at, reference + ": larger than " + std::to_string(kMaxDescriptorFileBytes) +
                         " bytes, more than any descriptor file holds");
        }
        std::vector<std::uint8_t> bytes;
        if (!detail::parseHexFile(content, bytes, error)) {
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

    // "descriptorsFile" stands for "deviceDescriptor" and "configurations",
    // "otherSpeedFile" for "qualifier" and "otherSpeedConfigurations".
    static void standsFor(const MemberPlace& place, std::initializer_list<const char*> others) {
        for (const char* other : others) {
            if (find(place.object, other)) {
                fail(member(place.objectAt, other), std::string("\"") + other + "\" and \"" +
                                                        std::string(place.key) +
                                                        "\" cannot both be given");
            }
        }
    }

private:
    const FixtureFileReader& files_;
    std::map<std::u16string, std::string> controllerPaths_;
    std::map<std::u16string, std::string> hubNames_;
    int hubDepth_ = 0;
};

using Place = MemberPlace;

std::span<const MemberRow<SimulatedStack>> topMembers() {
    static const MemberRow<SimulatedStack> rows[] = {
        {"formatVersion",
         [](Reader&, const Json& v, const Place& p, SimulatedStack&) {
             if (whole<std::uint16_t>(v, p.at()) != 1) {
                 fail(p.at(), "this program reads format version 1");
             }
         }},
        {"requestTimeoutMs",
         [](Reader&, const Json& v, const Place& p, SimulatedStack& s) {
             s.requestTimeout = std::chrono::milliseconds(
                 integer(v, p.at(), static_cast<std::uint64_t>(kMaxRequestTimeout.count())));
         }},
        {"hostControllers",
         [](Reader& r, const Json& v, const Place& p, SimulatedStack& s) {
             const std::string at = p.at();
             expectArray(v, at);
             for (std::size_t i = 0; i < v.size(); ++i) {
                 s.hostControllers.push_back(r.controller(v[i], element(at, i)));
             }
             Reader::busesDiffer(s.hostControllers, at);
         }},
    };
    return rows;
}

std::span<const MemberRow<HostController>> controllerMembers() {
    static const MemberRow<HostController> rows[] = {
        {"path",
         [](Reader& r, const Json& v, const Place& p, HostController& c) {
             c.path = text(v, p.at());
             r.controllerPath(c.path, p.at());
         }},
        {"openError", into<&HostController::openError, openOutcome>},
        {"driverKey", into<&HostController::driverKey, text>},
        {"driverKeyError", into<&HostController::driverKeyError, requestOutcome>},
        {"description", into<&HostController::description, text>},
        {"rootHub", [](Reader& r, const Json& v, const Place& p,
                       HostController& c) { r.rootHub(v, p.at(), c); }},
    };
    return rows;
}

std::span<const MemberRow<Hub>> hubMembers() {
    static const MemberRow<Hub> rows[] = {
        {"nameError", into<&Hub::nameError, requestOutcome>},
        {"name",
         [](Reader& r, const Json& v, const Place& p, Hub& h) {
             h.name = text(v, p.at());
             r.hubName(h.name, p.at());
         }},
        {"openError", into<&Hub::openError, openOutcome>},
        {"nodeInformationError", into<&Hub::nodeInformationError, requestOutcome>},
        {"numberOfPorts", into<&Hub::numberOfPorts, whole<std::uint8_t>>},
        {"hubDescriptor", into<&Hub::hubDescriptor, hubDescriptor>},
        {"busPowered", into<&Hub::busPowered, boolean>},
    };
    return rows;
}

// Read after the hub's own members: the port count limits the list.
std::span<const MemberRow<Hub>> hubPortMembers() {
    static const MemberRow<Hub> rows[] = {
        {"ports", [](Reader& r, const Json& v, const Place& p, Hub& h) { r.ports(v, p.at(), h); }},
    };
    return rows;
}

std::span<const MemberRow<Port>> portMembers() {
    static const MemberRow<Port> rows[] = {
        {"connectionInformationError", into<&Port::connectionInformationError, requestOutcome>},
        {"device", [](Reader& r, const Json& v, const Place& p,
                      Port& port) { r.portDevice(v, p.at(), port); }},
        {"hub", [](Reader& r, const Json& v, const Place& p,
                   Port& port) { r.portHub(v, p.objectAt, p.at(), port); }},
    };
    return rows;
}

std::span<const MemberRow<Device>> deviceMembers() {
    static const MemberRow<Device> rows[] = {
        {"connection", byReader<&Device::connection, &Reader::connection>},
        {"descriptorsFile",
         [](Reader& r, const Json& v, const Place& p, Device& d) {
             Reader::standsFor(p, {"deviceDescriptor", "configurations"});
             std::vector<std::uint8_t> head;
             r.fileSets(v, p.at(), 18, "device descriptor", head, d.configurations);
             d.deviceDescriptor.emplace();
             std::copy(head.begin(), head.end(), d.deviceDescriptor->begin());
         }},
        {"deviceDescriptor", into<&Device::deviceDescriptor, hexOfSize<18>>},
        {"configurations", byReader<&Device::configurations, &Reader::replies>},
        {"otherSpeedFile",
         [](Reader& r, const Json& v, const Place& p, Device& d) {
             Reader::standsFor(p, {"qualifier", "otherSpeedConfigurations"});
             Reply qualifier;
             r.fileSets(v, p.at(), 10, "device qualifier", qualifier.bytes,
                        d.otherSpeedConfigurations);
             d.qualifier = std::move(qualifier);
         }},
        {"qualifier", byReader<&Device::qualifier, &Reader::reply>},
        {"otherSpeedConfigurations", byReader<&Device::otherSpeedConfigurations, &Reader::replies>},
        {"strings", byReader<&Device::strings, &Reader::strings>},
        {"descriptorAnswers", byReader<&Device::descriptorAnswers, &Reader::answers>},
        {"driverKey", into<&Device::driverKey, text>},
        {"driverKeyError", into<&Device::driverKeyError, requestOutcome>},
        {"description", into<&Device::description, text>},
    };
    return rows;
}

std::span<const MemberRow<Connection>> connectionMembers() {
    static const MemberRow<Connection> rows[] = {
        {"status", into<&Connection::connectionStatus, whole<std::uint32_t>>},
        {"speed", into<&Connection::speed, whole<std::uint8_t>>},
        {"address", into<&Connection::deviceAddress, whole<std::uint16_t>>},
        {"configurationValue", into<&Connection::currentConfigurationValue, whole<std::uint8_t>>},
        {"openPipes", into<&Connection::numberOfOpenPipes, whole<std::uint32_t>>},
        {"pipes", into<&Connection::pipes, Reader::pipes>},
    };
    return rows;
}

std::span<const MemberRow<StringEntry>> stringMembers() {
    static const MemberRow<StringEntry> rows[] = {
        {"index",
         [](Reader&, const Json& v, const Place& p, StringEntry& s) {
             s.index = whole<std::uint8_t>(v, p.at());
             s.languageId = s.index == 0 ? 0 : 0x0409;
         }},
        {"language",
         [](Reader&, const Json& v, const Place& p, StringEntry& s) {
             s.languageId = whole<std::uint16_t>(v, p.at());
             if (s.index == 0 && s.languageId != 0) {
                 fail(p.at(),
                      "string 0 is the language list and answers every language (use "
                      "\"descriptorAnswers\" for an answer to one language)");
             }
         }},
        {"text",
         [](Reader&, const Json& v, const Place& p, StringEntry& s) {
             if (s.index == 0) {
                 fail(p.at(), "string 0 is the language list; give it as \"hex\"");
             }
             s.text = text(v, p.at());
             if (s.text->size() > detail::kMaxStringUnits) {
                 fail(p.at(), "a string descriptor holds at most 126 UTF-16 units; this text has " +
                                  std::to_string(s.text->size()));
             }
         }},
        {"hex", into<&StringEntry::bytes, hex>},
        {"error", into<&StringEntry::error, requestOutcome>},
    };
    return rows;
}

std::span<const MemberRow<Reply>> replyMembers() {
    static const MemberRow<Reply> rows[] = {
        {"hex", into<&Reply::bytes, hex>},
        {"error", into<&Reply::error, requestOutcome>},
    };
    return rows;
}

// An answer's "hex" or "error" is its reply (replyMembers).
std::span<const MemberRow<DescriptorAnswer>> answerMembers() {
    static const MemberRow<DescriptorAnswer> rows[] = {
        {"wValue", into<&DescriptorAnswer::wValue, whole<std::uint16_t>>},
        {"wIndex", into<&DescriptorAnswer::wIndex, whole<std::uint16_t>>},
        {"wLength", into<&DescriptorAnswer::wLength, whole<std::uint16_t>>},
    };
    return rows;
}

std::span<const MemberRow<NodeIdentity>> nameMembers() {
    static const MemberRow<NodeIdentity> rows[] = {
        {"kernelName", into<&NodeIdentity::kernelName, text>},
        {"driver", into<&NodeIdentity::driver, text>},
    };
    return rows;
}

std::span<const MemberRow<NodeIdentity>> busMembers() {
    static const MemberRow<NodeIdentity> rows[] = {
        {"busNumber", into<&NodeIdentity::busNumber, busNumber>},
    };
    return rows;
}

std::span<const MemberRow<NodeIdentity>> deviceIdentityMembers() {
    static const MemberRow<NodeIdentity> rows[] = {
        {"deviceNumber", into<&NodeIdentity::deviceNumber, deviceNumber>},
        {"speedKbps", into<&NodeIdentity::speedKbps, whole<std::uint32_t>>},
        {"rxLanes", into<&NodeIdentity::rxLanes, whole<std::uint32_t>>},
        {"txLanes", into<&NodeIdentity::txLanes, whole<std::uint32_t>>},
        {"interfaceDrivers", byReader<&NodeIdentity::interfaceDrivers, &Reader::interfaceDrivers>},
        {"vendorName", into<&NodeIdentity::vendorName, text>},
        {"productName", into<&NodeIdentity::productName, text>},
    };
    return rows;
}

std::span<const MemberRow<InterfaceDriver>> interfaceDriverMembers() {
    static const MemberRow<InterfaceDriver> rows[] = {
        {"interface", into<&InterfaceDriver::interfaceNumber, whole<std::uint8_t>>},
        {"driver", into<&InterfaceDriver::driver, text>},
    };
    return rows;
}

// --- Parsing --------------------------------------------------------------

// Walks the text for the JSON parser and counts how far it has read, so that
// a fault the tree builder finds can be given a line and column.
class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* at, std::size_t* consumed) : at_(at), consumed_(consumed) {}
    reference operator*() const { return *at_; }
    CountingIterator& operator++() {
        ++at_;
        ++*consumed_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator before = *this;
        ++*this;
        return before;
    }
    bool operator==(const CountingIterator& other) const { return at_ == other.at_; }

private:
    const char* at_;
    std::size_t* consumed_;
};

// Builds the JSON tree from the parser's events (nlohmann's SAX interface),
// in time linear in the text: it refuses a member given twice in one object
// (which the tree would silently resolve to the last one) and values nested
// deeper than kMaxJsonDepth, before the tree holds them.
class TreeBuilder {
public:
    TreeBuilder(Json& root, const std::size_t& consumed) : root_(root), consumed_(consumed) {}

    bool null() { return place(Json(nullptr)); }
    bool boolean(bool value) { return place(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return place(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return place(Json(value)); }
    bool number_float(Json::number_float_t value, const std::string&) { return place(Json(value)); }
    bool string(std::string& value) { return place(Json(std::move(value))); }
    bool binary(Json::binary_t& value) { return place(Json(std::move(value))); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& name) {
        Frame& frame = frames_.back();
        auto& members = *frame.node->get_ptr<Json::object_t*>();
        const auto [it, added] = members.try_emplace(std::move(name));
        frame.key = &it->first;
        if (!added) {
            pointerError_ =
                FixtureError{pointer(), "the member \"" + *frame.key + "\" is given twice"};
            return false;
        }
        frame.slot = &it->second;
        return true;
    }

    template <typename Exception>
    bool parse_error(std::size_t, const std::string&, const Exception& e) {
        if constexpr (requires { e.byte; }) {
            syntaxByte_ = e.byte;
        } else {
            syntaxByte_ = consumed_;
        }
        syntaxWhat_ = e.what();
        return false;
    }

    const std::optional<FixtureError>& pointerError() const { return pointerError_; }
    // The byte at which the text could not be read and why; nothing when it
    // could.
    std::optional<std::size_t> faultByte() const { return syntaxByte_; }
    const std::string& syntaxWhat() const { return syntaxWhat_; }
    bool tooDeep() const { return tooDeep_; }

private:
    struct Frame {
        Json* node;
        const std::string* key = nullptr;  // the member being read (objects)
        Json* slot = nullptr;              // where its value goes (objects)
    };

    Json* put(Json&& value) {
        if (frames_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Frame& frame = frames_.back();
        if (frame.node->is_array()) {
            auto& elements = *frame.node->get_ptr<Json::array_t*>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        *frame.slot = std::move(value);
        return frame.slot;
    }

    bool place(Json&& value) {
        put(std::move(value));
        return true;
    }

    bool open(Json&& container) {
        if (frames_.size() >= kMaxJsonDepth) {
            tooDeep_ = true;
            syntaxByte_ = consumed_;
            return false;
        }
        frames_.push_back(Frame{put(std::move(container))});
        return true;
    }

    bool close() {
        frames_.pop_back();
        return true;
    }

    // The JSON pointer of the member being read in the innermost object.
    std::string pointer() const {
        std::string at;
        for (const Frame& frame : frames_) {
            at = frame.node->is_array() ? element(at, frame.node->size() - 1)
                                        : member(at, *frame.key);
        }
        return at;
    }

    Json& root_;
    const std::size_t& consumed_;
    std::vector<Frame> frames_;
    std::optional<FixtureError> pointerError_;
    std::optional<std::size_t> syntaxByte_;
    std::string syntaxWhat_;
    bool tooDeep_ = false;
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

#ifndef _WIN32
std::string systemReason(int code) {
    return code != 0 ? std::generic_category().message(code) : std::string("read failed");
}
#endif

}  // namespace

FixtureLoad parseFixture(std::string_view jsonText, std::string_view sourceName,
                         const FixtureFileReader& files) {
    FixtureLoad load;
    const std::string source(sourceName);
    try {
        // The tree is made and destroyed in its own arena, declared first so
        // that it outlives the tree.
        TreeArena arena;
        const ArenaInUse inUse(arena);
        Json root;
        std::size_t consumed = 0;
        TreeBuilder builder(root, consumed);
        const bool parsed = Json::sax_parse(
            CountingIterator(jsonText.data(), &consumed),
            CountingIterator(jsonText.data() + jsonText.size(), &consumed), &builder);
        if (builder.pointerError()) {
            throw *builder.pointerError();
        }
        if (builder.faultByte() || !parsed) {
            const std::size_t byte = builder.faultByte().value_or(consumed);
            load.error = source + ":" + syntaxPlace(jsonText, byte) + ": " +
                         (builder.tooDeep() ? "values are nested more than " +
                                                  std::to_string(kMaxJsonDepth) + " deep"
                                            : syntaxMessage(builder.syntaxWhat()));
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

// The fixture file itself, at most kMaxFixtureFileBytes of it: a larger one is
// refused as soon as it is known to be larger (at once for a regular file,
// once that much has been read for a device or a pipe). A read that fails
// ("Is a directory") says so with the system's reason.
bool readWholeFile(const std::filesystem::path& path, std::string& text, std::string& error) {
    const std::string tooLarge = "cannot read " + utf8FromPath(path) + ": larger than " +
                                 std::to_string(kMaxFixtureFileBytes / (1024 * 1024)) +
                                 " MiB, the most a fixture may hold";
    text.clear();
#ifdef _WIN32
    std::error_code status;
    if (std::filesystem::is_directory(path, status)) {
        error =
            "cannot read " + utf8FromPath(path) + ": " + std::generic_category().message(EISDIR);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int code = errno;
        error = "cannot read " + utf8FromPath(path) + ": " +
                (code != 0 ? std::generic_category().message(code) : std::string("open failed"));
        return false;
    }
    std::vector<char> buffer(65536);
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        if (text.size() + got > kMaxFixtureFileBytes) {
            error = tooLarge;
            return false;
        }
        text.append(buffer.data(), got);
    }
    if (in.bad()) {
        error = "cannot read " + utf8FromPath(path);
        return false;
    }
    return true;
#else
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot read " + utf8FromPath(path) + ": " + systemReason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
        static_cast<std::uintmax_t>(st.st_size) > kMaxFixtureFileBytes) {
        ::close(fd);
        error = tooLarge;
        return false;
    }
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        // Read into room of the file's size: no copies as the text grows.
        text.reserve(static_cast<std::size_t>(st.st_size));
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            error = "cannot read " + utf8FromPath(path) + ": " + systemReason(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        if (text.size() + static_cast<std::size_t>(n) > kMaxFixtureFileBytes) {
            error = tooLarge;
            ::close(fd);
            text.clear();
            return false;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
#endif
}

// The real path of an existing file or folder (every link resolved), or
// nothing with `why` set.
std::optional<std::filesystem::path> realPath(const std::filesystem::path& path, std::string& why) {
    std::error_code error;
    std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error) {
        why = error.message();
        return std::nullopt;
    }
    return real;
}

// Reads at most `limit` bytes of a regular file into `text`; false with `why`
// set when it cannot, and for anything that is not a regular file, which is
// never read (a FIFO would block, a device never end).
bool readRegularFile(const std::filesystem::path& path, std::size_t limit, std::string& text,
                     std::string& why, bool& regular) {
    text.clear();
#ifdef _WIN32
    std::error_code error;
    regular = std::filesystem::is_regular_file(path, error);
    if (!regular) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot be opened";
        return false;
    }
    std::vector<char> buffer(65536);
    while (text.size() < limit && in) {
        in.read(buffer.data(), static_cast<std::streamsize>(
                                   std::min<std::size_t>(buffer.size(), limit - text.size())));
        text.append(buffer.data(), static_cast<std::size_t>(in.gcount()));
    }
    if (in.bad()) {
        why = "read failed";
        return false;
    }
    return true;
#else
    regular = true;
    // Not blocking: a FIFO opens at once (and is then refused).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = systemReason(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        regular = false;
        return false;
    }
    char buffer[65536];
    while (text.size() < limit) {
        const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, limit - text.size()));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            why = systemReason(errno);
            ::close(fd);
            return false;
        }
        if (n == 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
#endif
}

}  // namespace

bool checkDescriptorFileName(const std::string& reference, std::string& error) {
    if (reference.empty()) {
        error = "the file name is empty";
        return false;
    }
    if (reference.find('\0') != std::string::npos) {
        error = "the file name holds a NUL character";
        return false;
    }
    // "/x", and on Windows "\\x" and "C:x" too: a fixture read anywhere
    // refuses the names that are absolute anywhere.
    if (reference.front() == '/' || reference.front() == '\\' ||
        (reference.size() >= 2 && reference[1] == ':')) {
        error =
            "refusing an absolute file name; a descriptor file is named relative to the "
            "fixture's folder";
        return false;
    }
    // Every ".." must stay below the folder ("sets/../x" does, "sets/../../x"
    // does not); a backslash counts as a separator here, as it does on Windows.
    int depth = 0;
    for (std::size_t start = 0; start <= reference.size();) {
        const std::size_t end = std::min(reference.find_first_of("/\\", start), reference.size());
        const std::string_view part(reference.data() + start, end - start);
        if (part == "..") {
            if (--depth < 0) {
                error = "refusing a file name that leads out of the fixture's folder";
                return false;
            }
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        start = end + 1;
    }
    return true;
}

bool readDescriptorFile(const std::string& folder, const std::string& reference, std::string& text,
                        std::string& error) {
    if (!checkDescriptorFileName(reference, error)) {
        return false;
    }
    const std::filesystem::path base = pathFromUtf8(folder.empty() ? std::string(".") : folder);
    const std::string shown = utf8FromPath(pathFromUtf8(folder) / pathFromUtf8(reference));
    std::string why;
    const auto realFolder = realPath(base, why);
    const auto real = realFolder ? realPath(base / pathFromUtf8(reference), why) : std::nullopt;
    if (!real) {
        error = "cannot read " + shown + ": " + why;
        return false;
    }
    // Inside the folder once every link is resolved.
    const std::filesystem::path inside = real->lexically_relative(*realFolder);
    if (inside.empty() || *inside.begin() == ".." || inside == ".") {
        error = "refusing " + shown + ": it leads out of the fixture's folder";
        return false;
    }
    // One byte more than allowed tells the reader that the file is too large.
    bool regular = true;
    if (!readRegularFile(*real, kMaxDescriptorFileBytes + 1, text, why, regular)) {
        error = regular ? "cannot read " + shown + ": " + why
                        : "refusing " + shown + ": not a regular file";
        return false;
    }
    return true;
}

FixtureLoad loadFixtureFile(const std::string& path) {
    FixtureLoad load;
    try {
        std::string text;
        std::string error;
        errno = 0;
        if (!readWholeFile(pathFromUtf8(path), text, error)) {
            load.error = path + ": " + error;
            return load;
        }
        const std::string folder = utf8FromPath(pathFromUtf8(path).parent_path());
        const FixtureFileReader files = [folder](const std::string& reference, std::string& content,
                                                 std::string& why) {
            return readDescriptorFile(folder, reference, content, why);
        };
        return parseFixture(text, path, files);
    } catch (const std::exception& e) {
        load.stack.reset();
        load.error = path + ": cannot be read: " + e.what();
        return load;
    }
}

}  // namespace kavrolen::sim
