// SPDX-License-Identifier: Apache-2.0
// Every hub and host-controller request as it reaches DeviceIoControl through
// the seam and the Windows backend: its control code, its buffer (one buffer
// as input and output, its size and the fields set in it), the second pass
// sized from the first answer, and the failure of each pass, by error or by
// a request that never completes.
#include <gtest/gtest.h>

// clang-format off
#include <windows.h>
#include <winioctl.h>
#include <usbioctl.h>
// clang-format on

#include <functional>

#include "fake_windows.h"
#include "usb/hub_requests.h"
#include "usb/seam/wn_device.h"
#include "usb/windows/windows_platform_backend.h"

namespace kavrolen::windows::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr auto kShortTimeout = std::chrono::milliseconds(40);

void put16(Bytes& b, std::size_t at, std::uint16_t v) {
    b.at(at) = static_cast<std::uint8_t>(v & 0xFF);
    b.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
    put16(b, at, static_cast<std::uint16_t>(v & 0xFFFF));
    put16(b, at + 2, static_cast<std::uint16_t>(v >> 16));
}
void write32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    }
}
void writeBytes(std::span<std::uint8_t> b, std::size_t at, const Bytes& bytes) {
    std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
}
void writeName(std::span<std::uint8_t> b, std::size_t at, std::u16string_view name) {
    for (char16_t unit : name) {
        b[at++] = static_cast<std::uint8_t>(unit & 0xFF);
        b[at++] = static_cast<std::uint8_t>(unit >> 8);
    }
}

// A zeroed name structure with ConnectionIndex set where it has one.
Bytes nameInput(std::size_t size, std::optional<std::uint32_t> port) {
    Bytes b(size, 0);
    if (port) {
        put32(b, 0, *port);
    }
    return b;
}

// A zeroed USB_DESCRIPTOR_REQUEST: ConnectionIndex, bmRequest and bRequest 0,
// wValue, wIndex, wLength, then the data area.
Bytes descriptorInput(std::uint32_t port, std::uint16_t wValue, std::uint16_t wIndex,
                      std::uint16_t wLength) {
    Bytes b(12 + wLength, 0);
    put32(b, 0, port);
    put16(b, 6, wValue);
    put16(b, 8, wIndex);
    put16(b, 10, wLength);
    return b;
}

// One DeviceIoControl a request makes, and the driver's answer to it.
struct Pass {
    DWORD code;
    Bytes input;
    std::function<void(std::span<std::uint8_t>)> answer;
};

struct HubRequest {
    const char* what;
    std::function<WnResult(WnDevice&)> call;
    std::vector<Pass> passes;
    // Checks what the caller got from a request whose passes all succeeded.
    std::function<void()> checkOutput;
};

class WindowsHubRequests : public ::testing::Test {
protected:
    FakeWindows fake;
    std::shared_ptr<WindowsPlatformBackend> backend =
        std::make_shared<WindowsPlatformBackend>(fake.api(), kShortTimeout);
    const std::shared_ptr<PlatformBackend> scope = backend;

    // Outputs of the requests, checked by the cases.
    std::u16string text = u"untouched";
    NodeInformation node;
    PortConnection connection;
    std::optional<Bytes> data;
    std::uint32_t length = 0xDEAD;
    std::array<std::uint8_t, 10> qualifier{};
    StringDescriptorEntry entry;

    // Runs `request` on a fresh device with `endings` for its passes.
    WnResult run(const HubRequest& request, std::vector<IoAnswer> endings) {
        // Each case is a request of an enumeration of its own: a device that
        // timed out in an earlier case is asked again.
        backend->timedOutDevices().clear();
        text = u"untouched";
        node = {};
        connection = {};
        data.reset();
        length = 0xDEAD;
        qualifier = {};
        entry = {};
        entry.index = 2;
        entry.languageId = 0x0409;
        fake.calls.clear();
        fake.answers.assign(endings.begin(), endings.end());
        WnDevice device{scope.get()};
        EXPECT_EQ(device.open(u"\\\\?\\usb#hub"), 0u);
        return request.call(device);
    }

    std::vector<HubRequest> requests();
};

const std::u16string kName = u"USB#ROOT_HUB30#4&1b0b9c04&0";

// The name requests: the first pass of the fixed part and one unit, which
// learns ActualLength; the second of ActualLength bytes, which gets the name.
HubRequest nameRequest(const char* what, DWORD code, std::optional<std::uint32_t> port,
                       std::function<WnResult(WnDevice&)> call, const std::u16string& got) {
    const std::size_t fixed = port ? 8 : 4;
    const std::size_t actualLength = fixed + (kName.size() + 1) * 2;
    return HubRequest{what,
                      std::move(call),
                      {{code, nameInput(fixed + 2, port),
                        [=](std::span<std::uint8_t> b) { write32(b, fixed - 4, actualLength); }},
                       {code, nameInput(actualLength, port),
                        [=](std::span<std::uint8_t> b) {
                            write32(b, fixed - 4, actualLength);
                            writeName(b, fixed, kName);
                        }}},
                      [&got] { EXPECT_EQ(got, kName); }};
}

std::vector<HubRequest> WindowsHubRequests::requests() {
    const Bytes header = {9, 2, 0x19, 0x00, 1, 1, 0, 0x80, 50};
    Bytes whole = header;
    whole.resize(0x19, 0xA5);
    std::vector<HubRequest> all = {
        nameRequest(
            "getHcdDriverKeyName", IOCTL_GET_HCD_DRIVERKEY_NAME, std::nullopt,
            [this](WnDevice& d) { return getHcdDriverKeyName(d, text); }, text),
        nameRequest(
            "getRootHubName", IOCTL_USB_GET_ROOT_HUB_NAME, std::nullopt,
            [this](WnDevice& d) { return getRootHubName(d, text); }, text),
        nameRequest(
            "getNodeConnectionName", IOCTL_USB_GET_NODE_CONNECTION_NAME, 3u,
            [this](WnDevice& d) { return getNodeConnectionName(d, 3, text); }, text),
        nameRequest(
            "getNodeConnectionDriverKeyName", IOCTL_USB_GET_NODE_CONNECTION_DRIVERKEY_NAME, 7u,
            [this](WnDevice& d) { return getNodeConnectionDriverKeyName(d, 7, text); }, text),
        {"getNodeInformation",
         [this](WnDevice& d) { return getNodeInformation(d, node); },
         {{IOCTL_USB_GET_NODE_INFORMATION, Bytes(sizeof(USB_NODE_INFORMATION), 0),
           [](std::span<std::uint8_t> b) {
               writeBytes(b, 4, {9, 0x29, 4, 0x09, 0x00, 50, 100});  // hub descriptor
           }}},
         [this] { EXPECT_EQ(node.bNumberOfPorts, 4); }},
        {"getNodeConnectionInformationEx",
         [this](WnDevice& d) { return getNodeConnectionInformationEx(d, 2, connection); },
         {{IOCTL_USB_GET_NODE_CONNECTION_INFORMATION_EX, nameInput(365, 2u),
           [](std::span<std::uint8_t> b) {
               writeBytes(b, 4,
                          {18, 1, 0, 2, 0, 0, 0, 64, 0x56, 0x4B, 0x34, 0x12, 0, 1, 1, 2, 0, 1});
               writeBytes(b, 22, {1, 2, 0, 0x05, 0x00});  // configuration, speed, hub, address
               write32(b, 27, 3);                         // NumberOfOpenPipes
               write32(b, 31, 1);                         // ConnectionStatus
           }}},
         [this] {
             EXPECT_EQ(connection.connectionStatus, 1u);
             EXPECT_EQ(connection.idVendor(), 0x4B56);
             EXPECT_EQ(connection.idProduct(), 0x1234);
             EXPECT_EQ(connection.iProduct(), 2);
             EXPECT_EQ(connection.currentConfigurationValue, 1);
             EXPECT_EQ(connection.speed, 2);
             EXPECT_FALSE(connection.deviceIsHub);
             EXPECT_EQ(connection.deviceAddress, 5);
             EXPECT_EQ(connection.numberOfOpenPipes, 3u);
         }},
        {"getConfigurationDescriptor",
         [this](WnDevice& d) { return getConfigurationDescriptor(d, 1, 1, data, length); },
         {{IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, descriptorInput(1, 0x0201, 0, 9),
           [header](std::span<std::uint8_t> b) { writeBytes(b, 12, header); }},
          // sized from the header's wTotalLength
          {IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, descriptorInput(1, 0x0201, 0, 0x19),
           [whole](std::span<std::uint8_t> b) { writeBytes(b, 12, whole); }}},
         [this, whole] {
             EXPECT_EQ(length, 0x19u);
             EXPECT_EQ(data, whole);
         }},
        {"getOtherSpeedConfigurationDescriptor",
         [this](WnDevice& d) {
             return getOtherSpeedConfigurationDescriptor(d, 4, 0, data, length);
         },
         {{IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, descriptorInput(4, 0x0700, 0, 9),
           [header](std::span<std::uint8_t> b) { writeBytes(b, 12, header); }},
          {IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, descriptorInput(4, 0x0700, 0, 0x19),
           [whole](std::span<std::uint8_t> b) { writeBytes(b, 12, whole); }}},
         [this, whole] {
             EXPECT_EQ(length, 0x19u);
             EXPECT_EQ(data, whole);
         }},
        {"getDeviceQualifierDescriptor",
         [this](WnDevice& d) { return getDeviceQualifierDescriptor(d, 5, qualifier); },
         {{IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, descriptorInput(5, 0x0600, 0, 10),
           [](std::span<std::uint8_t> b) {
               writeBytes(b, 12, {10, 6, 0, 2, 0, 0, 0, 64, 1, 0});
           }}},
         [this] {
             EXPECT_EQ(qualifier, (std::array<std::uint8_t, 10>{10, 6, 0, 2, 0, 0, 0, 64, 1, 0}));
         }},
        {"getStringDescriptor",
         [this](WnDevice& d) { return getStringDescriptor(d, 6, entry); },
         {{IOCTL_USB_GET_DESCRIPTOR_FROM_NODE_CONNECTION, descriptorInput(6, 0x0302, 0x0409, 255),
           [](std::span<std::uint8_t> b) {
               writeBytes(b, 12, {6, 3, 'H', 0, 'i', 0});
           }}},
         [this] {
             EXPECT_EQ(entry.bLength, 6);
             EXPECT_EQ(entry.bDescriptorType, 3);
             ASSERT_TRUE(entry.text.has_value());
             EXPECT_EQ(std::u16string(entry.text->c_str()), u"Hi");
         }},
    };
    return all;
}

TEST_F(WindowsHubRequests, EveryRequestReachesTheDriverAsBuilt) {
    for (const HubRequest& request : requests()) {
        SCOPED_TRACE(request.what);
        std::vector<IoAnswer> endings;
        for (const Pass& pass : request.passes) {
            endings.push_back({IoAnswer::Ending::Complete, 0, pass.answer});
        }
        ASSERT_EQ(run(request, endings), 0u);
        ASSERT_EQ(fake.calls.size(), request.passes.size());
        for (std::size_t i = 0; i < request.passes.size(); ++i) {
            SCOPED_TRACE("pass " + std::to_string(i + 1));
            const IoCall& call = fake.calls[i];
            EXPECT_EQ(call.code, request.passes[i].code);
            EXPECT_EQ(call.input, request.passes[i].input);  // its size and every byte
            EXPECT_EQ(call.outSize, call.inSize);
            EXPECT_TRUE(call.sameBuffer);
            // Synchronous: the handle is not opened for overlapped I/O.
            EXPECT_FALSE(call.overlappedGiven);
        }
        request.checkOutput();
    }
}

TEST_F(WindowsHubRequests, EachPassFailsWithTheDriversCode) {
    struct Failure {
        IoAnswer::Ending ending;
        DWORD error;
        WnResult expected;
    };
    const Failure failures[] = {
        {IoAnswer::Ending::Fail, ERROR_GEN_FAILURE, ERROR_GEN_FAILURE},
        {IoAnswer::Ending::Fail, ERROR_DEVICE_NOT_CONNECTED, ERROR_DEVICE_NOT_CONNECTED},
        {IoAnswer::Ending::Fail, ERROR_SEM_TIMEOUT, ERROR_SEM_TIMEOUT},
    };
    for (const HubRequest& request : requests()) {
        for (std::size_t failing = 0; failing < request.passes.size(); ++failing) {
            for (const Failure& failure : failures) {
                SCOPED_TRACE(std::string(request.what) + ", pass " + std::to_string(failing + 1) +
                             ", error " + std::to_string(failure.expected));
                std::vector<IoAnswer> endings;
                for (std::size_t i = 0; i < failing; ++i) {
                    endings.push_back({IoAnswer::Ending::Complete, 0, request.passes[i].answer});
                }
                endings.push_back({failure.ending, failure.error, request.passes[failing].answer});
                EXPECT_EQ(run(request, endings), failure.expected);
                // No pass after the failing one.
                EXPECT_EQ(fake.calls.size(), failing + 1);
                // The caller's output stays as it was; a configuration keeps
                // the length that its first pass read.
                EXPECT_EQ(text, u"untouched");
                EXPECT_FALSE(data.has_value());
                const bool configuration =
                    std::string(request.what).find("Configuration") != std::string::npos;
                EXPECT_EQ(length, configuration && failing == 1 ? 0x19u : 0xDEADu);
                EXPECT_FALSE(entry.text.has_value());
            }
        }
    }
}

// The hub driver's returned length says how much of the buffer the device
// filled: a string whose bLength claims more than came keeps only what came,
// never the zeros of the caller's buffer; no bytes at all is no descriptor.
TEST_F(WindowsHubRequests, AStringKeepsOnlyTheBytesThatCame) {
    const HubRequest request{"getStringDescriptor",
                             [this](WnDevice& d) { return getStringDescriptor(d, 6, entry); },
                             {},
                             [] {}};
    const auto answer = [](DWORD returned) {
        return IoAnswer{IoAnswer::Ending::Complete, 0,
                        [](std::span<std::uint8_t> b) {
                            writeBytes(b, 12, {20, 3, 'H', 0, 'i', 0, '!', 0});
                        },
                        returned};
    };
    // bLength 20, but the header and 8 bytes came.
    ASSERT_EQ(run(request, {answer(12 + 8)}), 0u);
    EXPECT_EQ(entry.bLength, 20);
    ASSERT_TRUE(entry.text.has_value());
    EXPECT_EQ(*entry.text, u"Hi!");  // three units, no NUL after them
    // Only the header came.
    EXPECT_EQ(run(request, {answer(12)}), static_cast<WnResult>(ERROR_BAD_LENGTH));
    EXPECT_FALSE(entry.text.has_value());
}

// The same for a configuration set and a qualifier: a set shorter than its
// wTotalLength keeps only the bytes that came (the report then says where it
// ends), and a qualifier cut short is none.
TEST_F(WindowsHubRequests, AShortSetOrQualifierKeepsOnlyWhatCame) {
    const Bytes header = {9, 2, 0x19, 0x00, 1, 1, 0, 0x80, 50};
    Bytes whole = header;
    whole.resize(0x19, 0xA5);
    const auto answer = [](Bytes bytes, DWORD returned) {
        return IoAnswer{IoAnswer::Ending::Complete, 0,
                        [bytes](std::span<std::uint8_t> b) { writeBytes(b, 12, bytes); }, returned};
    };
    const HubRequest configuration{
        "getConfigurationDescriptor",
        [this](WnDevice& d) { return getConfigurationDescriptor(d, 1, 1, data, length); },
        {},
        [] {}};
    // The whole set is written, but the driver says 18 of its 25 bytes came.
    ASSERT_EQ(run(configuration, {answer(header, 12 + 9), answer(whole, 12 + 18)}), 0u);
    EXPECT_EQ(length, 0x19u);
    EXPECT_EQ(data, Bytes(whole.begin(), whole.begin() + 18));

    const HubRequest qualifierRequest{
        "getDeviceQualifierDescriptor",
        [this](WnDevice& d) { return getDeviceQualifierDescriptor(d, 5, qualifier); },
        {},
        [] {}};
    const Bytes tenBytes = {10, 6, 0, 2, 0, 0, 0, 64, 1, 0};
    EXPECT_EQ(run(qualifierRequest, {answer(tenBytes, 12 + 9)}),
              static_cast<WnResult>(ERROR_BAD_LENGTH));
    EXPECT_EQ(qualifier, (std::array<std::uint8_t, 10>{}));
    ASSERT_EQ(run(qualifierRequest, {answer(tenBytes, 12 + 10)}), 0u);
    EXPECT_EQ(qualifier[7], 64);
}

// A USB 3 hub's descriptor as the hub driver keeps it, from the hub itself:
// the request holds USB_HUB_INFORMATION_EX; only a USB 3 hub's is taken.
TEST_F(WindowsHubRequests, AUsb3HubsDescriptorFromTheHubInformation) {
    std::vector<std::uint8_t> descriptor;
    const HubRequest request{"getSuperSpeedHubDescriptor",
                             [&](WnDevice& d) { return getSuperSpeedHubDescriptor(d, descriptor); },
                             {},
                             [] {}};
    const Bytes kHub30 = {12, 0x2A, 4, 0x09, 0x00, 50, 100, 0, 0, 0, 0, 0};
    // USB_HUB_TYPE: Usb20Hub 2, Usb30Hub 3 (declared by the headers only for
    // builds that target Windows 8).
    const auto answer = [&](std::uint32_t type) {
        return IoAnswer{IoAnswer::Ending::Complete, 0, [=](std::span<std::uint8_t> b) {
                            write32(b, 0, type);
                            b[4] = 4;  // HighestPortNumber
                            writeBytes(b, 6, kHub30);
                        }};
    };
    ASSERT_EQ(run(request, {answer(3)}), 0u);
    ASSERT_EQ(fake.calls.size(), 1u);
    // IOCTL_USB_GET_HUB_INFORMATION_EX
    EXPECT_EQ(fake.calls[0].code, CTL_CODE(FILE_DEVICE_USB, 277, METHOD_BUFFERED, FILE_ANY_ACCESS));
    EXPECT_EQ(fake.calls[0].input, Bytes(77, 0));
    EXPECT_EQ(descriptor, kHub30);

    descriptor.clear();
    EXPECT_EQ(run(request, {answer(2)}), static_cast<WnResult>(ERROR_NOT_SUPPORTED));
    EXPECT_TRUE(descriptor.empty());
    // A hub driver before Windows 8 does not know the request.
    EXPECT_EQ(run(request, {{IoAnswer::Ending::Fail, ERROR_INVALID_FUNCTION, nullptr}}),
              static_cast<WnResult>(ERROR_INVALID_FUNCTION));
}

// The hub driver ignores bmRequest and sends a standard device request: the
// HID report descriptor (to an interface, 0x81) and a hub's own descriptor (a
// class request, 0xA0) would be answered as the device's descriptor of that
// type, or stall. They are not sent: not available on Windows.
TEST_F(WindowsHubRequests, RequestsTheHubDriverWouldRewriteAreNotSent) {
    std::vector<std::uint8_t> report;
    std::vector<std::uint8_t> hubDescriptor;
    const HubRequest requests[] = {
        {"getHidReportDescriptor",
         [&](WnDevice& d) { return getHidReportDescriptor(d, 2, 1, 64, report); },
         {},
         [] {}},
        {"getHubDescriptor",
         [&](WnDevice& d) { return getHubDescriptor(d, 2, false, hubDescriptor); },
         {},
         [] {}},
    };
    for (const HubRequest& request : requests) {
        SCOPED_TRACE(request.what);
        // As the device answers the rewritten standard request: a stall.
        EXPECT_EQ(run(request, {{IoAnswer::Ending::Fail, ERROR_GEN_FAILURE}}),
                  static_cast<WnResult>(ERROR_NOT_SUPPORTED));
        EXPECT_TRUE(fake.calls.empty());
    }
    EXPECT_TRUE(report.empty());
    EXPECT_TRUE(hubDescriptor.empty());
}

// The _EX request's Speed stops at High; for a USB 3 device the port is asked
// again with _EX_V2, whose flags tell SuperSpeed (and SuperSpeedPlus, which
// the speed values show as SuperSpeed). A hub driver without it (Windows 7)
// leaves High.
TEST_F(WindowsHubRequests, SuperSpeedComesFromTheV2Flags) {
    const auto exAnswer = [](std::uint8_t bcdUsbHigh) {
        return [=](std::span<std::uint8_t> b) {
            writeBytes(b, 4, {18, 1, 0, bcdUsbHigh, 0, 0, 0, 9, 0x56, 0x4B, 0x80, 0, 0, 1, 1, 2});
            b[23] = 2;          // Speed: UsbHighSpeed
            write32(b, 31, 1);  // DeviceConnected
        };
    };
    const auto flags = [](std::uint32_t value) {
        return [=](std::span<std::uint8_t> b) { write32(b, 12, value); };
    };
    // ConnectionIndex 3, Length 16, SupportedUsbProtocols USB 1.1, 2.0, 3.0.
    Bytes v2Input(16, 0);
    put32(v2Input, 0, 3);
    put32(v2Input, 4, 16);
    put32(v2Input, 8, 7);
    const HubRequest request{
        "getNodeConnectionInformationEx",
        [this](WnDevice& d) { return getNodeConnectionInformationEx(d, 3, connection); },
        {},
        [] {}};
    struct Case {
        const char* what;
        std::uint8_t bcdUsbHigh;
        std::vector<IoAnswer> endings;
        std::size_t calls;
        std::uint8_t speed;
    };
    const Case cases[] = {
        {"SuperSpeed",
         3,
         {{IoAnswer::Ending::Complete, 0, exAnswer(3)},
          {IoAnswer::Ending::Complete, 0, flags(0x3)}},
         2,
         3},
        {"SuperSpeedPlus",
         3,
         {{IoAnswer::Ending::Complete, 0, exAnswer(3)},
          {IoAnswer::Ending::Complete, 0, flags(0xF)}},
         2,
         3},
        {"capable, at high speed",
         3,
         {{IoAnswer::Ending::Complete, 0, exAnswer(3)},
          {IoAnswer::Ending::Complete, 0, flags(0x2)}},
         2,
         2},
        {"no _EX_V2",
         3,
         {{IoAnswer::Ending::Complete, 0, exAnswer(3)},
          {IoAnswer::Ending::Fail, ERROR_INVALID_FUNCTION, {}}},
         2,
         2},
        {"USB 2.0 device", 2, {{IoAnswer::Ending::Complete, 0, exAnswer(2)}}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(run(request, c.endings), 0u);
        ASSERT_EQ(fake.calls.size(), c.calls);
        if (c.calls == 2) {
            EXPECT_EQ(fake.calls[1].code, 0x22045Cu);
            EXPECT_EQ(fake.calls[1].input, v2Input);
        }
        EXPECT_EQ(connection.speed, c.speed);
        EXPECT_EQ(connection.connectionStatus, 1u);
    }
}

TEST_F(WindowsHubRequests, ANameLongerThanTheCallersBufferIsCut) {
    // ActualLength of a 5000-unit name: the second pass asks for no more
    // than a 1023-unit name needs, and the name is cut there.
    const std::u16string longName(5000, u'N');
    const HubRequest request{
        "getRootHubName", [this](WnDevice& d) { return getRootHubName(d, text); }, {}, [] {}};
    const auto actualLength = static_cast<std::uint32_t>(4 + (longName.size() + 1) * 2);
    const std::vector<IoAnswer> endings = {
        {IoAnswer::Ending::Complete, 0,
         [=](std::span<std::uint8_t> b) { write32(b, 0, actualLength); }},
        {IoAnswer::Ending::Complete, 0,
         [=](std::span<std::uint8_t> b) {
             write32(b, 0, actualLength);
             writeName(b, 4, longName.substr(0, (b.size() - 4) / 2));
         }},
    };
    ASSERT_EQ(run(request, endings), 0u);
    ASSERT_EQ(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[1].inSize, 4u + 1024u * 2u);
    EXPECT_EQ(text, std::u16string(1023, u'N'));
}

}  // namespace
}  // namespace kavrolen::windows::test
