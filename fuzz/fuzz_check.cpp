// SPDX-License-Identifier: Apache-2.0
// The descriptor checker over arbitrary bytes: the first byte picks the speed
// and whether the rest is checked as raw descriptor bytes or as a device
// snapshot (device descriptor, one configuration set, a language list, and the
// same bytes as a hub descriptor and a HID report descriptor), with the
// descriptor model its extended report makes. Every buffer is an exact-size
// copy, so AddressSanitizer sees any read one byte past its end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "checker/descriptor_check.h"
#include "report/device_report.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavrolen;
    if (size == 0) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    const std::size_t n = size - 1;
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[n == 0 ? 1 : n]);
    std::copy(data + 1, data + size, exact.get());

    const unsigned speedChoice = mode % 6;
    const std::optional<check::UsbSpeed> speed =
        speedChoice == 0
            ? std::nullopt
            : std::optional<check::UsbSpeed>(static_cast<check::UsbSpeed>(speedChoice - 1));
    (void)check::checkRawDescriptors(ByteView(exact.get(), n), speed);

    if ((mode & 0x80) != 0) {
        DeviceSnapshot snapshot;
        snapshot.connection.ConnectionStatus = 1;
        snapshot.connection.Speed = static_cast<std::uint8_t>((mode >> 3) & 0x03);
        const std::size_t device = std::min<std::size_t>(n, snapshot.deviceDescriptor.size());
        std::copy(exact.get(), exact.get() + device, snapshot.deviceDescriptor.begin());
        const std::size_t qualifier =
            std::min<std::size_t>(n - device, snapshot.qualifierDescriptor.size());
        std::copy(exact.get() + device, exact.get() + device + qualifier,
                  snapshot.qualifierDescriptor.begin());
        ConfigurationEntry entry;
        entry.data.emplace(exact.get() + device, exact.get() + n);
        entry.length = static_cast<std::uint32_t>(n - device);
        snapshot.configurations.push_back(std::move(entry));
        StringDescriptorEntry languages;
        languages.bLength = static_cast<std::uint8_t>(std::min<std::size_t>(n, 255));
        languages.bDescriptorType = 0x03;
        languages.text = std::u16string(exact.get(), exact.get() + std::min<std::size_t>(n, 4));
        snapshot.strings.push_back(languages);
        snapshot.hubDescriptor.emplace(exact.get(), exact.get() + n);
        HidReportDescriptorEntry report;
        report.data.emplace(exact.get(), exact.get() + n);
        snapshot.hidReportDescriptors.push_back(std::move(report));
        (void)check::checkSnapshot(snapshot, deviceModel(snapshot, true));
    }
    return 0;
}
