// SPDX-License-Identifier: Apache-2.0
#include "report/connection_information.h"

#include <iterator>

namespace kavrolen {
namespace {

// The values of USB_CONNECTION_STATUS: the interface's name and the words of
// the report's status line. DeviceEnumerating and DeviceReset came after the
// default report's wording was fixed; only the extended report names them.
struct ConnectionStatus {
    std::string_view name;
    std::u16string_view line;
};
constexpr ConnectionStatus kConnectionStatuses[] = {
    {"NoDeviceConnected", u"Connection status: No device connected\r\n"},
    {"DeviceConnected", u"Connection status: Device connected\r\n"},
    {"DeviceFailedEnumeration", u"Connection status: Device failed enumeration\r\n"},
    {"DeviceGeneralFailure", u"Connection status: Device general failure\r\n"},
    {"DeviceCausedOvercurrent", u"Connection status: Device caused overcurrent\r\n"},
    {"DeviceNotEnoughPower", u"Connection status: Device not enough power\r\n"},
    {"DeviceNotEnoughBandwidth", u"Connection status: Device not enough bandwidth\r\n"},
    {"DeviceHubNestedTooDeeply", u"Connection status: Device hub nested too deeply\r\n"},
    {"DeviceInLegacyHub", u"Connection status: Device in legacy hub\r\n"},
    {"DeviceEnumerating", u"Connection status: Device enumerating\r\n"},
    {"DeviceReset", u"Connection status: Device reset\r\n"},
};
constexpr std::uint32_t kDefaultReportStatuses = 9;  // 0 to 8
constexpr std::u16string_view kInvalidStatusLine =
    u"Connection status: Invalid connection status\r\n";

std::u16string_view connectionStatusLine(std::uint32_t status, bool extended) {
    const std::uint32_t known = extended
                                    ? static_cast<std::uint32_t>(std::size(kConnectionStatuses))
                                    : kDefaultReportStatuses;
    return status < known ? kConnectionStatuses[status].line : kInvalidStatusLine;
}

std::u16string_view speedLine(std::uint8_t speed) {
    switch (speed) {
        case 0:
            return u"Device actual bus speed: Low \r\n";
        case 1:
            return u"Device actual bus speed: Full \r\n";
        case 2:
            return u"Device actual bus speed: High \r\n";
        case 3:
            // Hub drivers that know SuperSpeed report it as 3.
            return u"Device actual bus speed: Super \r\n";
        default:
            return u"Device actual bus speed: Invalid \r\n";
    }
}

}  // namespace

std::string_view connectionStatusName(std::uint32_t status) {
    return status < std::size(kConnectionStatuses) ? kConnectionStatuses[status].name
                                                   : std::string_view();
}

void printConnectionInformation(ReportWriter& writer, const ConnectionSummary& connection,
                                std::u16string_view linkRow) {
    std::u16string& out = writer.ReportText;
    out.append(u"Connection Information:\r\n");
    out.append(kRule);
    out.append(connectionStatusLine(connection.ConnectionStatus, writer.extendedReport));
    out.append(speedLine(connection.Speed));
    out.append(linkRow);
    out.append(connection.DeviceIsHub != 0 ? u"Device is hub: Yes\r\n" : u"Device is hub: No\r\n");
    appendFormat(writer, u"Device adress: 0x%04X\r\n", connection.DeviceAddress);
    appendFormat(writer, u"Current configuration value: 0x%02X\r\n",
                 connection.CurrentConfigurationValue);
    appendFormat(writer, u"Number of open pipes: %u\r\n", connection.NumberOfOpenPipes);
    out.append(u"\r\n");
}

std::u16string superSpeedPlusLinkRow(std::optional<std::uint32_t> speedKbps,
                                     std::optional<std::uint32_t> rxLanes,
                                     std::optional<std::uint32_t> txLanes) {
    // USB 3.2 §3.2: Gen 1 lanes run at 5 Gbit/s, Gen 2 lanes at 10 Gbit/s;
    // a SuperSpeedPlus link is 10 Gbit/s or more (Gen 2x1, Gen 1x2, Gen 2x2).
    constexpr std::uint32_t kGbit = 1000000;
    if (!speedKbps || *speedKbps < 10 * kGbit) {
        return {};
    }
    std::u16string row = formatText(u"Link speed: SuperSpeedPlus, %u", *speedKbps / kGbit);
    if (const std::uint32_t rest = *speedKbps % kGbit; rest != 0) {
        // Tenths of a Gbit/s.
        appendFormatted(row, u".%u", {rest / 100000});
    }
    row += u" Gbit/s";
    if (rxLanes && txLanes && *rxLanes > 0 && *txLanes > 0) {
        const std::uint32_t lanes = *rxLanes > *txLanes ? *rxLanes : *txLanes;
        const std::uint32_t laneKbps = *speedKbps / lanes;
        row += u" (";
        if (laneKbps == 5 * kGbit || laneKbps == 10 * kGbit) {
            appendFormatted(row, u"Gen %ux%u: ", {laneKbps / (5 * kGbit), lanes});
        }
        appendFormatted(row, u"%u receive lanes, %u transmit lanes)", {*rxLanes, *txLanes});
    }
    row += u"\r\n";
    return row;
}

}  // namespace kavrolen
