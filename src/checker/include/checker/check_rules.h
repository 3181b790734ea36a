// SPDX-License-Identifier: Apache-2.0
// The rules the descriptor checker applies: each has a short, stable id, a
// severity and the section of the public USB or class standard it follows.
// The table is written once (check_rules.cpp); docs/check-rules.md lists the
// same rows.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace kavrolen::check {

// error: breaks a "shall" of the USB standards; warning: legal, or a limit of
// a host, but known to break hosts or drivers; note: worth knowing.
enum class Severity { Error, Warning, Note };

enum class Rule {
    DescriptorLength,
    DescriptorMinimumLength,
    DescriptorExtendedLength,
    DescriptorUnexpected,
    InputOutsideBuffers,
    DeviceMaxPacketSize0,
    DeviceBcdUsb,
    DeviceNumConfigurations,
    DeviceTooManyConfigurations,
    DeviceUnread,
    QualifierMissing,
    QualifierFields,
    QualifierConsistency,
    QualifierUnexpected,
    OtherSpeedUnexpected,
    ConfigurationTotalLength,
    ConfigurationNumInterfaces,
    ConfigurationTooManyInterfaces,
    ConfigurationAttributes,
    ConfigurationMaxPower,
    ConfigurationValue,
    ConfigurationUnread,
    InterfaceNumber,
    InterfaceAlternateSetting,
    InterfaceDuplicateAlternate,
    InterfaceNumEndpoints,
    InterfaceTooManyAlternates,
    EndpointAddress,
    EndpointDuplicateAddress,
    EndpointTransferType,
    EndpointAttributes,
    EndpointMaxPacketSize,
    EndpointZeroMaxPacketSize,
    EndpointIsochronousDefaultSetting,
    EndpointInterval,
    EndpointLowSpeedInterval,
    CompanionMissing,
    CompanionMaxBurst,
    CompanionAttributes,
    CompanionBytesPerInterval,
    CompanionZeroBytesPerInterval,
    CompanionMisplaced,
    IsocCompanionMissing,
    IadRange,
    IadPosition,
    IadDeviceClass,
    IadTooMany,
    StringIndex,
    StringLength,
    StringLanguageList,
    HidDescriptor,
    HidPosition,
    HidInterruptIn,
    CdcHeader,
    CdcUnion,
    AudioHeaderTotalLength,
    AudioInterfaceCollection,
    EntityId,
    EntitySource,
    EntityTerminalLink,
    VideoNumFormats,
    VideoNumFrames,
    VideoFrameIntervals,
    HidCollections,
    HidReportSize,
    HidLogicalRange,
    HidGlobalsInForce,
    BosTotalLength,
    BosCapabilityCount,
    BosCapability,
    BosRequiredCapability,
    BosMissing,
    BosUnexpected,
    HubLength,
    HubCharacteristics,
    HubPowerOnTime,
    HubSuperSpeed,
    NoAccess,
    ReportError,
};

struct RuleInfo {
    Rule rule;
    std::string_view id;  // "endpoint.max-packet-size"
    Severity severity;
    std::string_view checks;     // what is checked, one sentence
    std::string_view reference;  // "USB 2.0 §9.6.6"; more than one are separated by "; "
};

// Every rule, in the order of the enumeration.
std::span<const RuleInfo> allRules();
const RuleInfo& ruleInfo(Rule rule);
std::optional<Rule> ruleById(std::string_view id);

std::string_view severityName(Severity severity);  // "error", "warning", "note"

}  // namespace kavrolen::check
