// SPDX-License-Identifier: Apache-2.0
// Descriptor bytes that the tests of the USB layer and its backends hand to a
// stack model.
#pragma once

#include <cstdint>
#include <vector>

namespace kavrolen::test {

// The fields of an 18-byte device descriptor (USB 2.0 §9.6.1), with the
// values a plain full-speed device has.
struct DeviceDescriptorFields {
    std::uint16_t bcdUSB = 0x0200;
    std::uint8_t bDeviceClass = 0;
    std::uint8_t bDeviceSubClass = 0;
    std::uint8_t bDeviceProtocol = 0;
    std::uint8_t bMaxPacketSize0 = 64;
    std::uint16_t idVendor = 0;
    std::uint16_t idProduct = 0;
    std::uint16_t bcdDevice = 0x0100;
    std::uint8_t iManufacturer = 0;
    std::uint8_t iProduct = 0;
    std::uint8_t iSerialNumber = 0;
    std::uint8_t bNumConfigurations = 1;
};
std::vector<std::uint8_t> deviceDescriptor(const DeviceDescriptorFields& fields);

}  // namespace kavrolen::test
