// SPDX-License-Identifier: Apache-2.0
#include "descriptor_bytes.h"

namespace kavrolen::test {

std::vector<std::uint8_t> deviceDescriptor(const DeviceDescriptorFields& f) {
    return {18,
            0x01,
            static_cast<std::uint8_t>(f.bcdUSB & 0xFF),
            static_cast<std::uint8_t>(f.bcdUSB >> 8),
            f.bDeviceClass,
            f.bDeviceSubClass,
            f.bDeviceProtocol,
            f.bMaxPacketSize0,
            static_cast<std::uint8_t>(f.idVendor & 0xFF),
            static_cast<std::uint8_t>(f.idVendor >> 8),
            static_cast<std::uint8_t>(f.idProduct & 0xFF),
            static_cast<std::uint8_t>(f.idProduct >> 8),
            static_cast<std::uint8_t>(f.bcdDevice & 0xFF),
            static_cast<std::uint8_t>(f.bcdDevice >> 8),
            f.iManufacturer,
            f.iProduct,
            f.iSerialNumber,
            f.bNumConfigurations};
}

}  // namespace kavrolen::test
