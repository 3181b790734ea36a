// SPDX-License-Identifier: Apache-2.0
// The Binary device Object Store (USB 3.2 §9.6.2): the BOS descriptor (0x0F)
// and the device capability descriptors (0x10) that follow it in the set a
// GET_DESCRIPTOR(BOS) returns. Only the extended report walks that set.
#pragma once

#include <cstdint>

#include "descriptors/byte_view.h"
#include "report/report_writer.h"

namespace kavrolen {

inline constexpr std::uint8_t kBosDescriptorType = 0x0F;
inline constexpr std::uint8_t kDeviceCapabilityType = 0x10;

// The BOS descriptor's block (USB 3.2 §9.6.2).
void printBosDescriptor(ReportWriter& writer, ByteView descriptor);

// A device capability descriptor's block, chosen by bDevCapabilityType; a
// type without a decoder gets its header rows and its bytes.
void printDeviceCapabilityDescriptor(ReportWriter& writer, ByteView descriptor,
                                     const StringList& strings);

// "10 Gbit/s": a SuperSpeedPlus lane speed, the mantissa times 1000 to the
// power of the exponent (0 b/s, 1 Kb/s, 2 Mb/s, 3 Gb/s) in bit/s, written in
// Gbit/s without trailing zeros of its fraction.
std::u16string laneSpeedText(std::uint32_t exponent, std::uint32_t mantissa);

}  // namespace kavrolen
