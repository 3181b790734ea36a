// SPDX-License-Identifier: Apache-2.0
// Rules of the hub descriptor (USB 2.0 §11.23.2.1, Table 11-13; USB 3.2
// §10.15.2.1, Table 10-3), read from the descriptor model.
#include "checker/rule_context.h"

namespace kavrolen::check {
namespace {

constexpr std::uint8_t kHubType = 0x29;
constexpr std::uint8_t kSuperSpeedHubType = 0x2A;
constexpr std::size_t kSuperSpeedHubLength = 12;
constexpr unsigned kSuperSpeedMaxPorts = 15;
constexpr unsigned kMaxHeaderDecodeLatency = 4;  // 0.4 us; 5 and above are reserved
// wHubCharacteristics: D1..0 power switching (1X: none); the bits above D7 of
// a USB 2.0 hub and above D4 of a SuperSpeed hub are reserved.
constexpr std::uint64_t kUsb2ReservedCharacteristics = 0xFF00;
// Keeps bits 15..5. A wHubCharacteristics of 0x00E0 is therefore reported for a SuperSpeed hub,
// while the USB 2.0 mask 0xFF00 lets it pass.
constexpr std::uint64_t kSuperSpeedReservedCharacteristics = 0xFFE0;
constexpr std::uint64_t kNoPowerSwitching = 0x02;

// DeviceRemovable holds a bit for each port and bit 0; PortPwrCtrlMask a bit
// for each port, which hubs (and Linux) also lay out as wide as
// DeviceRemovable.
void checkUsb2Length(FindingSink& sink, const CheckedBuffer& buffer, unsigned length,
                     unsigned ports) {
    // Integer division counts the extra bit 0: 7 ports fit in 1 byte, 8 ports need 9 bits and so 2
    // bytes.
    const unsigned removable = ports / 8 + 1;
    // The two layouts differ only when the port count is a multiple of 8. For 4 ports both give 9
    // bytes; for 8 ports this one gives 7 + 2 + 1 = 10 and the wide one 7 + 2 * 2 = 11, and either
    // is accepted.
    const unsigned byLetter = 7 + removable + (ports + 7) / 8;
    const unsigned asWide = 7 + 2 * removable;
    if (length == byLetter || length == asWide) {
        return;
    }
    const std::string allowed =
        byLetter == asWide ? format("%u", asWide) : format("%u or %u", byLetter, asWide);
    sink.add(Rule::HubLength, buffer, 0, 0,
             format("bLength %u of the hub descriptor does not match bNbrPorts %u: %s bytes "
                    "(7, %u of DeviceRemovable and PortPwrCtrlMask)",
                    length, ports, allowed.c_str(), removable),
             "USB 2.0 §11.23.2.1");
}

// Judges only the first descriptor of the buffer, so findings are placed at descriptor offset 0.
// The descriptor's own type selects the layout rules; the device's speed is compared with that
// type separately, so one descriptor can yield both a length and a speed finding.
void checkHubDescriptor(CheckState& state, const descriptors::Buffer& model) {
    if (model.descriptors.empty()) {
        return;
    }
    const descriptors::Descriptor& d = model.descriptors.front();
    const CheckedBuffer buffer = checkedBufferOf(model, BufferKind::Hub);
    FindingSink& sink = state.sink;
    const auto length = d.value(u"bLength");
    const auto ports = d.value(u"bNbrPorts");
    if (!length || !ports) {
        return;  // the report holds what is wrong with it
    }
    const bool superSpeed = d.type == kSuperSpeedHubType;
    if (d.type != kHubType && !superSpeed) {
        return;
    }
    // Passed along for the characteristics and power-on rules, which cover both hub types; without
    // it the sink would cite the rule's first reference whichever type was read.
    const char* reference = superSpeed ? "USB 3.2 §10.15.2.1" : "USB 2.0 §11.23.2.1";
    if (!superSpeed) {
        checkUsb2Length(sink, buffer, static_cast<unsigned>(*length),
                        static_cast<unsigned>(*ports));
    } else if (*length != kSuperSpeedHubLength) {
        sink.add(Rule::HubLength, buffer, 0, 0,
                 format("bLength %u of the SuperSpeed hub descriptor is not %zu",
                        static_cast<unsigned>(*length), kSuperSpeedHubLength),
                 "USB 3.2 §10.15.2.1");
    }
    const SpeedSet speeds = state.deviceSpeeds;
    // Needs a known speed, because otherwise the set holds each speed the device might run at. A
    // set mixing SuperSpeed with slower speeds matches neither branch.
    if (state.set.speedKnown && onlySuperSpeeds(speeds) && !superSpeed) {
        sink.add(Rule::HubSuperSpeed, buffer, 0, 1,
                 format("a hub running at %s gives the USB 2.0 hub descriptor (type 0x%02X), not "
                        "the SuperSpeed one (0x%02X)",
                        speedListText(speeds).c_str(), d.type, kSuperSpeedHubType));
    } else if (state.set.speedKnown && (speeds & kSuperSpeeds) == 0 && superSpeed) {
        sink.add(Rule::HubSuperSpeed, buffer, 0, 1,
                 format("a hub running at %s gives the SuperSpeed hub descriptor (type 0x%02X), "
                        "not the USB 2.0 one (0x%02X)",
                        speedListText(speeds).c_str(), d.type, kHubType));
    }
    if (superSpeed && *ports > kSuperSpeedMaxPorts) {
        sink.add(Rule::HubSuperSpeed, buffer, 0, 2,
                 format("bNbrPorts %u of the SuperSpeed hub is more than %u",
                        static_cast<unsigned>(*ports), kSuperSpeedMaxPorts));
    }
    // The null test must stay ahead of the value test, since the field may be absent. A value of 4
    // passes and 5 is reported.
    if (const descriptors::Field* latency = d.field(u"bHubHdrDecLat");
        superSpeed && latency != nullptr && latency->value > kMaxHeaderDecodeLatency) {
        sink.add(Rule::HubSuperSpeed, buffer, 0, latency->offset,
                 format("bHubHdrDecLat %u is reserved: at most %u (0.%u us)",
                        static_cast<unsigned>(latency->value), kMaxHeaderDecodeLatency,
                        kMaxHeaderDecodeLatency));
    }
    // The power-on rule below reads this field too, so its absence ends both checks.
    const descriptors::Field* characteristics = d.field(u"wHubCharacteristics");
    if (characteristics == nullptr) {
        return;
    }
    const std::uint64_t reserved =
        characteristics->value &
        (superSpeed ? kSuperSpeedReservedCharacteristics : kUsb2ReservedCharacteristics);
    // The bit ranges in the message are literals: a change to either mask has to be made there as
    // well.
    if (reserved != 0) {
        sink.add(Rule::HubCharacteristics, buffer, 0, characteristics->offset,
                 format("wHubCharacteristics 0x%04X has reserved bits set (0x%04X; bits %s "
                        "are reserved)",
                        static_cast<unsigned>(characteristics->value),
                        static_cast<unsigned>(reserved), superSpeed ? "15..5" : "15..8"),
                 reference);
    }
    const descriptors::Field* powerOn = d.field(u"bPwrOn2PwrGood");
    // With D1 clear the hub switches port power, and D0 tells how: 00 is ganged, 01 per port. With
    // D1 set there is no switching, so a power-on time of 0 is accepted.
    if (powerOn != nullptr && powerOn->value == 0 &&
        (characteristics->value & kNoPowerSwitching) == 0) {
        sink.add(Rule::HubPowerOnTime, buffer, 0, powerOn->offset,
                 format("bPwrOn2PwrGood is 0, but the hub switches port power (%s)",
                        (characteristics->value & 0x01) != 0 ? "per port" : "ganged"),
                 reference);
    }
}

}  // namespace

// The access note and the descriptor check are independent: the note is added even when there is
// no model, and adding it doesn't end the function. A model without a hub buffer yields no finding
// here.
void checkHub(CheckState& state) {
    if (state.set.hubNoAccess) {
        // Nothing was read, so this buffer carries only the kind that the note is filed under.
        CheckedBuffer unread;
        unread.kind = BufferKind::Hub;
        addNotChecked(state, unread, "the hub descriptor");
    }
    if (state.set.model == nullptr) {
        return;
    }
    if (const descriptors::Buffer* hub = state.set.model->buffer(descriptors::BufferKind::Hub)) {
        checkHubDescriptor(state, *hub);
    }
}

}  // namespace kavrolen::check
