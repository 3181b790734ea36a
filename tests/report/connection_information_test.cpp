// SPDX-License-Identifier: Apache-2.0
// The connection information block: every status and speed word, and the
// number formats of the three numeric lines.
#include "report/connection_information.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace kavrolen {
namespace {

using test::crlf;
using test::u8;

TEST(ConnectionInformation, WholeBlock) {
    ReportWriter writer;
    ConnectionSummary connection;
    connection.ConnectionStatus = 1;
    connection.DeviceAddress = 5;
    connection.DeviceIsHub = 0;
    connection.Speed = 2;
    connection.CurrentConfigurationValue = 1;
    connection.NumberOfOpenPipes = 12;
    printConnectionInformation(writer, connection);
    EXPECT_EQ(u8(writer.ReportText), u8(crlf("Connection Information:\n"
                                             "------------------------------\n\n"
                                             "Connection status: Device connected\n"
                                             "Device actual bus speed: High \n"
                                             "Device is hub: No\n"
                                             "Device adress: 0x0005\n"
                                             "Current configuration value: 0x01\n"
                                             "Number of open pipes: 12\n"
                                             "\n")));
    EXPECT_TRUE(writer.WholeDumpText.empty());
}

// The lines of the block, without their CR LF.
std::vector<std::string> blockLines(const ConnectionSummary& connection, bool extended = false) {
    ReportWriter writer;
    writer.extendedReport = extended;
    printConnectionInformation(writer, connection);
    const std::string text = u8(writer.ReportText);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "text after the last line break";
    return lines;
}

constexpr std::size_t kStatusLine = 3;
constexpr std::size_t kSpeedLine = 4;
constexpr std::size_t kHubLine = 5;

TEST(ConnectionInformation, StatusLines) {
    // The default report's words end at 8; the extended report also names
    // DeviceEnumerating (9) and DeviceReset (10).
    struct Case {
        std::uint32_t status;
        const char* words;
        const char* extendedWords;
        const char* name;
    };
    const Case cases[] = {
        {0, "No device connected", "No device connected", "NoDeviceConnected"},
        {1, "Device connected", "Device connected", "DeviceConnected"},
        {2, "Device failed enumeration", "Device failed enumeration", "DeviceFailedEnumeration"},
        {3, "Device general failure", "Device general failure", "DeviceGeneralFailure"},
        {4, "Device caused overcurrent", "Device caused overcurrent", "DeviceCausedOvercurrent"},
        {5, "Device not enough power", "Device not enough power", "DeviceNotEnoughPower"},
        {6, "Device not enough bandwidth", "Device not enough bandwidth",
         "DeviceNotEnoughBandwidth"},
        {7, "Device hub nested too deeply", "Device hub nested too deeply",
         "DeviceHubNestedTooDeeply"},
        {8, "Device in legacy hub", "Device in legacy hub", "DeviceInLegacyHub"},
        {9, "Invalid connection status", "Device enumerating", "DeviceEnumerating"},
        {10, "Invalid connection status", "Device reset", "DeviceReset"},
        {11, "Invalid connection status", "Invalid connection status", ""},
        {0xFFFFFFFF, "Invalid connection status", "Invalid connection status", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        ConnectionSummary connection;
        connection.ConnectionStatus = c.status;
        const std::vector<std::string> lines = blockLines(connection);
        ASSERT_EQ(lines.size(), 10u);
        EXPECT_EQ(lines[kStatusLine], std::string("Connection status: ") + c.words);
        const std::vector<std::string> extended = blockLines(connection, true);
        ASSERT_EQ(extended.size(), 10u);
        EXPECT_EQ(extended[kStatusLine], std::string("Connection status: ") + c.extendedWords);
        EXPECT_EQ(connectionStatusName(c.status), c.name);
    }
}

TEST(ConnectionInformation, SpeedLinesIncludingSuperSpeed) {
    const std::pair<std::uint8_t, const char*> cases[] = {
        {0, "Low "}, {1, "Full "}, {2, "High "}, {3, "Super "}, {4, "Invalid "}, {0xFF, "Invalid "},
    };
    for (const auto& [speed, words] : cases) {
        ConnectionSummary connection;
        connection.Speed = speed;
        const std::vector<std::string> lines = blockLines(connection);
        ASSERT_EQ(lines.size(), 10u);
        EXPECT_EQ(lines[kSpeedLine], std::string("Device actual bus speed: ") + words)
            << int(speed);
    }
}

TEST(ConnectionInformation, HubAndNumbers) {
    ConnectionSummary connection;
    connection.DeviceIsHub = 0x80;  // any nonzero value
    connection.DeviceAddress = 0xABCD;
    connection.CurrentConfigurationValue = 0;
    connection.NumberOfOpenPipes = 0xFFFFFFFF;
    const std::vector<std::string> lines = blockLines(connection);
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_EQ(lines[kHubLine], "Device is hub: Yes");
    EXPECT_EQ(lines[6], "Device adress: 0xABCD");
    EXPECT_EQ(lines[7], "Current configuration value: 0x00");
    EXPECT_EQ(lines[8], "Number of open pipes: 4294967295");
}

// The extended report's link line: only for SuperSpeedPlus rates, with the
// generation where the lanes tell it.
TEST(ConnectionInformation, SuperSpeedPlusLinkRow) {
    const struct {
        std::optional<std::uint32_t> kbps;
        std::optional<std::uint32_t> rx;
        std::optional<std::uint32_t> tx;
        const char* row;
    } cases[] = {
        {std::nullopt, 1, 1, ""},
        {5000000, 1, 1, ""},
        {480000, std::nullopt, std::nullopt, ""},
        {10000000, 1, 1,
         "Link speed: SuperSpeedPlus, 10 Gbit/s (Gen 2x1: 1 receive lanes, "
         "1 transmit lanes)\n"},
        {10000000, 2, 2,
         "Link speed: SuperSpeedPlus, 10 Gbit/s (Gen 1x2: 2 receive lanes, "
         "2 transmit lanes)\n"},
        {20000000, 2, 2,
         "Link speed: SuperSpeedPlus, 20 Gbit/s (Gen 2x2: 2 receive lanes, "
         "2 transmit lanes)\n"},
        {20000000, std::nullopt, 2, "Link speed: SuperSpeedPlus, 20 Gbit/s\n"},
        {20000000, 0, 0, "Link speed: SuperSpeedPlus, 20 Gbit/s\n"},
        // A rate that no generation gives: its lanes without a name.
        {12500000, 1, 1,
         "Link speed: SuperSpeedPlus, 12.5 Gbit/s (1 receive lanes, 1 transmit lanes)\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(u8(superSpeedPlusLinkRow(c.kbps, c.rx, c.tx)), u8(crlf(c.row)))
            << c.kbps.value_or(0);
    }
    ReportWriter writer;
    ConnectionSummary connection;
    connection.Speed = 3;
    printConnectionInformation(writer, connection, u"Link speed: X\r\n");
    EXPECT_NE(u8(writer.ReportText)
                  .find("Device actual bus speed: Super \r\nLink speed: X\r\n"
                        "Device is hub: No\r\n"),
              std::string::npos);
}

}  // namespace
}  // namespace kavrolen
