// SPDX-License-Identifier: Apache-2.0
// The Windows backend against stand-ins for the system: how it opens and
// closes devices, waits for a request the platform leaves pending, lists the
// host controllers through SetupAPI and searches the device-node tree; and
// the whole topology through it over a stand-in hub driver that answers as
// the demo stack does.
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <winioctl.h>
#include <usbioctl.h>
#include <initguid.h>
#include <usbiodef.h>
// clang-format on

#include <algorithm>
#include <chrono>

#include "base/utf_text.h"
#include "fake_windows.h"
#include "usb/seam/usb_ioctl.h"
#include "usb/seam/wn_device.h"
#include "usb/sim/simulated_stack.h"
#include "usb/usb_topology.h"
#include "usb/windows/windows_platform_backend.h"

namespace kavrolen::windows::test {
namespace {

using namespace std::chrono_literals;

// CTL_CODE(FILE_DEVICE_USB, 279, METHOD_BUFFERED, FILE_ANY_ACCESS): the
// headers of a Windows 7 build leave it out.
constexpr DWORD IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2_CODE =
    CTL_CODE(FILE_DEVICE_USB, 279, METHOD_BUFFERED, FILE_ANY_ACCESS);
static_assert(IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2_CODE ==
              usb_ioctl::kGetNodeConnectionInformationExV2);
// CTL_CODE(FILE_DEVICE_USB, 277, ...), IOCTL_USB_GET_HUB_INFORMATION_EX: also
// Windows 8 and later.
static_assert(CTL_CODE(FILE_DEVICE_USB, 277, METHOD_BUFFERED, FILE_ANY_ACCESS) ==
              usb_ioctl::kGetHubInformationEx);

TEST(WindowsBackend, OpensReadOnlyWithoutOverlappedIoAndClosesOnce) {
    FakeWindows fake;
    fake.missing = {L"\\\\.\\gone"};
    auto backend = std::make_shared<WindowsPlatformBackend>(fake.api(), 40ms);
    const std::shared_ptr<PlatformBackend> scope = backend;

    WnDevice device{scope.get()};
    ASSERT_EQ(device.open(u"\\\\.\\USB#ROOT_HUB#1"), 0u);
    ASSERT_EQ(fake.opens.size(), 1u);
    const FakeWindows::Open& open = fake.opens[0];
    EXPECT_EQ(open.path, L"\\\\.\\USB#ROOT_HUB#1");
    EXPECT_EQ(open.access, static_cast<DWORD>(GENERIC_READ));
    EXPECT_EQ(open.shareMode, static_cast<DWORD>(FILE_SHARE_READ));
    EXPECT_EQ(open.disposition, static_cast<DWORD>(OPEN_EXISTING));
    EXPECT_EQ(open.flags, 0u);  // synchronous: no FILE_FLAG_OVERLAPPED
    EXPECT_FALSE(open.securityGiven);
    EXPECT_FALSE(open.templateGiven);

    // A second open of an open device changes nothing.
    EXPECT_EQ(device.open(u"\\\\.\\other"), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(fake.opens.size(), 1u);

    device.close();
    ASSERT_EQ(fake.closed.size(), 1u);
    device.close();
    EXPECT_EQ(fake.closed.size(), 1u);
    // A request on the closed device does not reach the platform.
    std::vector<std::uint8_t> buffer(76, 0);
    EXPECT_EQ(device.request(0x220408, buffer), ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(fake.calls.empty());

    // The platform's error of a failed open, and the device stays closed.
    EXPECT_EQ(device.open(u"\\\\.\\gone"), static_cast<WnResult>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(device.open(u"\\\\.\\USB#ROOT_HUB#1"), 0u);
}

TEST(WindowsBackend, AnOpenWithoutAccessIsRemembered) {
    FakeWindows fake;
    fake.openResult = [](const std::wstring& path) -> DWORD {
        return path == L"locked" ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    };
    WindowsPlatformBackend backend(fake.api());
    PlatformHandle handle = 0;
    EXPECT_EQ(backend.open(u"open", handle), 0u);
    EXPECT_FALSE(backend.accessWasDenied());
    EXPECT_EQ(backend.open(u"locked", handle), static_cast<WnResult>(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(backend.accessWasDenied());
    EXPECT_EQ(backend.open(u"open", handle), 0u);
    EXPECT_TRUE(backend.accessWasDenied());
}

TEST(WindowsBackend, HandlesStillOpenAreClosedWithTheBackend) {
    FakeWindows fake;
    {
        WindowsPlatformBackend backend(fake.api());
        PlatformHandle a = 0, b = 0;
        ASSERT_EQ(backend.open(u"a", a), 0u);
        ASSERT_EQ(backend.open(u"b", b), 0u);
        backend.close(a);
        backend.close(a);  // closed once only
        EXPECT_EQ(fake.closed.size(), 1u);
    }
    EXPECT_EQ(fake.closed.size(), 2u);
}

TEST(WindowsBackend, RequestsAreSynchronousOnTheHandlesItOpens) {
    // The handle is opened without FILE_FLAG_OVERLAPPED, where the platform
    // signals no event: the request is complete when DeviceIoControl returns.
    FakeWindows fake;
    auto backend = std::make_shared<WindowsPlatformBackend>(fake.api());
    const std::shared_ptr<PlatformBackend> scope = backend;
    WnDevice device{scope.get()};
    ASSERT_EQ(device.open(u"hub"), 0u);
    fake.answers = {
        {IoAnswer::Ending::Complete, 0, [](std::span<std::uint8_t> b) { b[6] = 4; }},
        {IoAnswer::Ending::Fail, ERROR_GEN_FAILURE, {}},
    };
    std::vector<std::uint8_t> buffer(76, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device.request(0x220408, buffer), 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 400ms);  // no wait for an event
    EXPECT_EQ(buffer[6], 4);
    EXPECT_EQ(device.request(0x220408, buffer), static_cast<WnResult>(ERROR_GEN_FAILURE));
    ASSERT_EQ(fake.calls.size(), 2u);
    for (const IoCall& call : fake.calls) {
        EXPECT_FALSE(call.overlappedGiven);
    }
}

TEST(WindowsBackend, HostControllersFromTheDeviceInterfaceSet) {
    FakeWindows fake;
    fake.controllers = {
        {L"\\\\?\\pci#ven_1b36&dev_000d#3&1&0#{3abf6f2d-71c4-462a-8a92-1e6861e6af27}"},
        {L"\\\\?\\no-size", ERROR_INVALID_PARAMETER},            // left out
        {L"\\\\?\\no-detail", ERROR_INSUFFICIENT_BUFFER, true},  // left out
        {L"\\\\?\\pci#second"},
    };
    WindowsPlatformBackend backend(fake.api());
    std::vector<std::u16string> paths = {u"stale"};
    ASSERT_EQ(backend.hostControllerPaths(paths), 0u);
    EXPECT_EQ(paths,
              (std::vector<std::u16string>{
                  u"\\\\?\\pci#ven_1b36&dev_000d#3&1&0#{3abf6f2d-71c4-462a-8a92-1e6861e6af27}",
                  u"\\\\?\\pci#second"}));
    ASSERT_NE(fake.classGuidAsked, nullptr);
    EXPECT_TRUE(IsEqualGUID(*fake.classGuidAsked, GUID_DEVINTERFACE_USB_HOST_CONTROLLER));
    EXPECT_EQ(fake.classFlagsAsked, 0x12u);  // DIGCF_PRESENT | DIGCF_DEVICEINTERFACE
    // Every member asked for with a fresh SP_DEVICE_INTERFACE_DATA, up to the
    // one past the last; every detail with the fixed size of the structure.
    EXPECT_EQ(fake.interfaceDataSizes, std::vector<DWORD>(5, sizeof(SP_DEVICE_INTERFACE_DATA)));
    EXPECT_EQ(fake.detailSizes, std::vector<DWORD>(3, sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)));
    EXPECT_EQ(fake.destroyed, 1);
}

TEST(WindowsBackend, HostControllerListFailures) {
    {
        FakeWindows fake;
        fake.classDevsFail = true;
        WindowsPlatformBackend backend(fake.api());
        std::vector<std::u16string> paths;
        EXPECT_EQ(backend.hostControllerPaths(paths), static_cast<WnResult>(ERROR_ACCESS_DENIED));
        EXPECT_EQ(fake.destroyed, 0);
    }
    {
        FakeWindows fake;
        fake.controllers = {{L"a"}, {L"b"}};
        fake.enumFailsAt = {{1, ERROR_INVALID_DATA}};
        WindowsPlatformBackend backend(fake.api());
        std::vector<std::u16string> paths;
        EXPECT_EQ(backend.hostControllerPaths(paths), static_cast<WnResult>(ERROR_INVALID_DATA));
        EXPECT_TRUE(paths.empty());
        EXPECT_EQ(fake.destroyed, 1);
    }
    {
        FakeWindows fake;  // no controller at all
        WindowsPlatformBackend backend(fake.api());
        std::vector<std::u16string> paths = {u"stale"};
        EXPECT_EQ(backend.hostControllerPaths(paths), 0u);
        EXPECT_TRUE(paths.empty());
    }
}

// root(1) - 2 {A} - 3 (no key) - 4 {B}
//         \                   \- 5 {C}
//          \- 6 {D} - 7 {E}
std::map<DEVINST, DeviceNode> smallTree() {
    return {
        {1, {0, std::nullopt, L"root"}},
        {2, {1, L"{36FC9E60-C465-11CF-8056-444553540000}\\0000", L"Controller A"}},
        {3, {2, std::nullopt, L"keyless"}},
        {4, {3, L"{36fc9e60-c465-11cf-8056-444553540000}\\0001", L"Hub B"}},
        {5, {3, L"{36fc9e60-c465-11cf-8056-444553540000}\\0002", L"Device C"}},
        {6, {1, L"{4d36e972-e325-11ce-bfc1-08002be10318}\\0003", L"Device D"}},
        {7, {6, L"{4d36e972-e325-11ce-bfc1-08002be10318}\\0004", L"Device E"}},
    };
}

TEST(WindowsBackend, DescriptionsByDriverKeyFromTheDeviceNodeTree) {
    struct Case {
        std::u16string key;
        std::u16string description;  // empty: no match
        std::vector<DEVINST> visited;
    };
    const Case cases[] = {
        // Letter case does not matter.
        {u"{36fc9e60-c465-11cf-8056-444553540000}\\0000", u"Controller A", {1, 2}},
        {u"{36FC9E60-C465-11CF-8056-444553540000}\\0002", u"Device C", {1, 2, 3, 4, 5}},
        // The last leaf, reached by climbing to the siblings of ancestors.
        {u"{4d36e972-e325-11ce-bfc1-08002be10318}\\0004", u"Device E", {1, 2, 3, 4, 5, 6, 7}},
        // No node has it: the whole tree is walked.
        {u"{4d36e972-e325-11ce-bfc1-08002be10318}\\0099", u"", {1, 2, 3, 4, 5, 6, 7}},
        {u"", u"", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key.begin(), c.key.end()));
        FakeWindows fake;
        fake.nodes = smallTree();
        WindowsPlatformBackend backend(fake.api());
        std::u16string description;
        EXPECT_EQ(backend.findDeviceDescriptionByDriverKey(c.key, description), 0u);
        EXPECT_EQ(description, c.description);
        EXPECT_EQ(fake.driverKeysRead, c.visited);
    }
}

TEST(WindowsBackend, DeviceNodeSearchFailures) {
    const std::u16string key = u"{4d36e972-e325-11ce-bfc1-08002be10318}\\0004";
    {
        FakeWindows fake;
        fake.nodes = smallTree();
        fake.locateFails = true;
        WindowsPlatformBackend backend(fake.api());
        std::u16string description;
        EXPECT_EQ(backend.findDeviceDescriptionByDriverKey(key, description), 1u);
        EXPECT_TRUE(description.empty());
    }
    {
        FakeWindows fake;
        fake.nodes = smallTree();
        fake.childFailsAt = {{3, CR_REGISTRY_ERROR}};
        WindowsPlatformBackend backend(fake.api());
        std::u16string description;
        EXPECT_EQ(backend.findDeviceDescriptionByDriverKey(key, description), 1u);
        EXPECT_TRUE(description.empty());
    }
    {
        // A description longer than the 1024-unit buffer cannot be read.
        FakeWindows fake;
        fake.nodes = smallTree();
        fake.nodes[7].description = std::wstring(2000, L'x');
        WindowsPlatformBackend backend(fake.api());
        std::u16string description = u"as prepared";
        EXPECT_EQ(backend.findDeviceDescriptionByDriverKey(key, description), 1u);
        EXPECT_EQ(description, u"as prepared");
    }
}

// ---- The whole topology over a stand-in hub driver -------------------------

// The device-node tree of a simulated stack as Windows holds it: each
// controller under the root, its root hub (without a driver key) under it,
// and every device under the hub it is plugged into.
void addHubNodes(const sim::Hub& hub, DEVINST parent, std::map<DEVINST, DeviceNode>& nodes) {
    const DEVINST hubNode = static_cast<DEVINST>(nodes.size() + 1);
    nodes[hubNode] = {parent, std::nullopt, L"hub"};
    for (const sim::Port& port : hub.ports) {
        if (!port.device) {
            continue;
        }
        const DEVINST node = static_cast<DEVINST>(nodes.size() + 1);
        nodes[node] = {
            hubNode, std::wstring(port.device->driverKey.begin(), port.device->driverKey.end()),
            std::wstring(port.device->description.begin(), port.device->description.end())};
        if (port.hub) {
            addHubNodes(*port.hub, node, nodes);
        }
    }
}

std::map<DEVINST, DeviceNode> deviceNodesOf(const sim::SimulatedStack& stack) {
    std::map<DEVINST, DeviceNode> nodes{{1, {0, std::nullopt, L"root"}}};
    for (const sim::HostController& controller : stack.hostControllers) {
        const DEVINST node = static_cast<DEVINST>(nodes.size() + 1);
        nodes[node] = {1, std::wstring(controller.driverKey.begin(), controller.driverKey.end()),
                       std::wstring(controller.description.begin(), controller.description.end())};
        if (controller.rootHub) {
            addHubNodes(*controller.rootHub, node, nodes);
        }
    }
    return nodes;
}

// Every device label and report of the stack `backend` answers.
std::vector<std::u16string> everyReport(std::shared_ptr<PlatformBackend> backend) {
    UsbTopology topology(std::move(backend));
    (void)topology.enumerate();
    std::vector<std::u16string> out;
    std::vector<std::u16string> labels;
    (void)topology.listDeviceLabels(labels);
    out.insert(out.end(), labels.begin(), labels.end());
    for (std::size_t i = 0; i < topology.devices().size(); ++i) {
        std::u16string report;
        const WnResult result = topology.buildDeviceReport(i, report);
        out.push_back(result == 0 ? report : u"error " + utf8ToUtf16(std::to_string(result)));
    }
    return out;
}

TEST(WindowsBackend, TheDemoThroughAStandInHubDriverReportsAsTheDemo) {
    sim::FixtureLoad demo = sim::demoStack();
    ASSERT_TRUE(demo) << demo.error;
    // The hub driver: the simulated stack's answers in the wire form.
    HubDriverBackend driver(std::make_shared<sim::SimulatedUsbStack>(*demo.stack));

    FakeWindows fake;
    std::map<std::wstring, PlatformHandle> opened;
    std::size_t opens = 0;
    fake.openResult = [&](const std::wstring& path) -> DWORD {
        PlatformHandle handle = 0;
        const WnResult result = driver.open(std::u16string(path.begin(), path.end()), handle);
        if (result == 0) {
            opened[path] = handle;
            ++opens;
        }
        return result;
    };
    // As the hub driver of Windows answers: the Speed of the _EX request stops
    // at High, and only the _EX_V2 request tells SuperSpeed, by its flags.
    namespace ci = usb_ioctl::connection_information;
    namespace v2 = usb_ioctl::connection_information_v2;
    const auto ask = [&](const std::wstring& path, DWORD code, std::span<std::uint8_t> buffer) {
        const WnResult result = driver.request(opened.at(path), code, buffer);
        // Every request of the simulated stack completes at once.
        EXPECT_NE(result, kRequestNeverCompletes);
        return result;
    };
    std::size_t superSpeedAnswers = 0;
    fake.hubDriver = [&](const std::wstring& path, DWORD code, std::span<std::uint8_t> buffer,
                         DWORD& error, std::optional<DWORD>& returned) {
        if (code == IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX_V2_CODE) {
            if (buffer.size() != v2::kSize || usb_ioctl::get32(buffer, v2::kLength) != v2::kSize) {
                error = ERROR_INVALID_PARAMETER;
                return IoAnswer::Ending::Fail;
            }
            std::vector<std::uint8_t> ex(ci::kSize, 0);
            usb_ioctl::put32(ex, ci::kConnectionIndex,
                             usb_ioctl::get32(buffer, v2::kConnectionIndex));
            error = ask(path, IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, ex);
            if (error != 0) {
                return IoAnswer::Ending::Fail;
            }
            const bool asksUsb300 =
                (usb_ioctl::get32(buffer, v2::kSupportedUsbProtocols) & v2::kUsb300) != 0;
            const bool super = ex[ci::kSpeed] >= usb_ioctl::kSpeedSuper && asksUsb300;
            superSpeedAnswers += super ? 1 : 0;
            usb_ioctl::put32(
                buffer, v2::kFlags,
                super ? v2::kOperatingAtSuperSpeedOrHigher | v2::kSuperSpeedCapableOrHigher : 0);
            return IoAnswer::Ending::Complete;
        }
        error = ask(path, code, buffer);
        if (code == IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION && error == 0) {
            // The header and the bytes the device sent (the simulated stack
            // leaves their number in wLength).
            returned = static_cast<DWORD>(12 + usb_ioctl::get16(buffer, 10));
        }
        if (code == IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX && error == 0) {
            buffer[ci::kSpeed] = std::min<std::uint8_t>(buffer[ci::kSpeed], usb_ioctl::kSpeedHigh);
        }
        return error != 0 ? IoAnswer::Ending::Fail : IoAnswer::Ending::Complete;
    };
    for (const sim::HostController& controller : demo.stack->hostControllers) {
        fake.controllers.push_back({std::wstring(controller.path.begin(), controller.path.end())});
    }
    fake.nodes = deviceNodesOf(*demo.stack);

    const std::vector<std::u16string> throughWindows =
        everyReport(std::make_shared<WindowsPlatformBackend>(fake.api(), 40ms));
    const std::vector<std::u16string> demoItself =
        everyReport(sim::makeSimulatedBackend(*demo.stack));
    ASSERT_GT(demoItself.size(), 10u);
    EXPECT_EQ(throughWindows, demoItself);
    EXPECT_GT(superSpeedAnswers, 0u);  // the demo has SuperSpeed devices
    // Every handle the walk opened was closed again.
    EXPECT_EQ(fake.closed.size(), opens);
}

}  // namespace
}  // namespace kavrolen::windows::test
