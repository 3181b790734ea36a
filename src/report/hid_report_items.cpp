// SPDX-License-Identifier: Apache-2.0
#include "report/hid_report_items.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <vector>

#include "report/hid_dfu_descriptors.h"

namespace kavrolen {
namespace {

// One row of the name tables. Usage pages and usages are 16-bit numbers, and each name is a view
// of a literal, so the tables own no text.
struct Named {
    std::uint16_t code;
    std::u16string_view name;
};

// Searches from front to back, so a table need not be sorted. A miss gives an empty view, which
// the callers take to mean that there is no name.
std::u16string_view lookUp(std::span<const Named> table, std::uint16_t code) {
    for (const Named& entry : table) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return {};
}

// HID Usage Tables 1.4 §3, the usage pages.
constexpr Named kUsagePages[] = {
    {0x01, u"Generic Desktop"},
    {0x02, u"Simulation Controls"},
    {0x03, u"VR Controls"},
    {0x04, u"Sport Controls"},
    {0x05, u"Game Controls"},
    {0x06, u"Generic Device Controls"},
    {0x07, u"Keyboard/Keypad"},
    {0x08, u"LED"},
    {0x09, u"Button"},
    {0x0A, u"Ordinal"},
    {0x0B, u"Telephony Device"},
    {0x0C, u"Consumer"},
    {0x0D, u"Digitizers"},
    {0x0E, u"Haptics"},
    {0x0F, u"Physical Input Device"},
    {0x10, u"Unicode"},
    {0x12, u"Eye and Head Trackers"},
    {0x14, u"Auxiliary Display"},
    {0x20, u"Sensors"},
    {0x40, u"Medical Instrument"},
    {0x41, u"Braille Display"},
    {0x59, u"Lighting And Illumination"},
    {0x80, u"Monitor"},
    {0x81, u"Monitor Enumerated"},
    {0x82, u"VESA Virtual Controls"},
    {0x84, u"Power"},
    {0x85, u"Battery System"},
    {0x8C, u"Barcode Scanner"},
    {0x8D, u"Scales"},
    {0x8E, u"Magnetic Stripe Reader"},
    {0x90, u"Camera Control"},
    {0x91, u"Arcade"},
    {0x92, u"Gaming Device"},
    {0xF1D0, u"FIDO Alliance"},
};

// HUT 1.4 §4, Generic Desktop Page.
constexpr Named kGenericDesktop[] = {
    {0x01, u"Pointer"},
    {0x02, u"Mouse"},
    {0x04, u"Joystick"},
    {0x05, u"Gamepad"},
    {0x06, u"Keyboard"},
    {0x07, u"Keypad"},
    {0x08, u"Multi-axis Controller"},
    {0x09, u"Tablet PC System Controls"},
    {0x0A, u"Water Cooling Device"},
    {0x0B, u"Computer Chassis Device"},
    {0x0C, u"Wireless Radio Controls"},
    {0x0D, u"Portable Device Control"},
    {0x0E, u"System Multi-Axis Controller"},
    {0x0F, u"Spatial Controller"},
    {0x10, u"Assistive Control"},
    {0x11, u"Device Dock"},
    {0x12, u"Dockable Device"},
    {0x13, u"Call State Management Control"},
    {0x30, u"X"},
    {0x31, u"Y"},
    {0x32, u"Z"},
    {0x33, u"Rx"},
    {0x34, u"Ry"},
    {0x35, u"Rz"},
    {0x36, u"Slider"},
    {0x37, u"Dial"},
    {0x38, u"Wheel"},
    {0x39, u"Hat Switch"},
    {0x3A, u"Counted Buffer"},
    {0x3B, u"Byte Count"},
    {0x3C, u"Motion Wakeup"},
    {0x3D, u"Start"},
    {0x3E, u"Select"},
    {0x40, u"Vx"},
    {0x41, u"Vy"},
    {0x42, u"Vz"},
    {0x43, u"Vbrx"},
    {0x44, u"Vbry"},
    {0x45, u"Vbrz"},
    {0x46, u"Vno"},
    {0x47, u"Feature Notification"},
    {0x48, u"Resolution Multiplier"},
    {0x49, u"Qx"},
    {0x4A, u"Qy"},
    {0x4B, u"Qz"},
    {0x4C, u"Qw"},
    {0x80, u"System Control"},
    {0x81, u"System Power Down"},
    {0x82, u"System Sleep"},
    {0x83, u"System Wake Up"},
    {0x84, u"System Context Menu"},
    {0x85, u"System Main Menu"},
    {0x86, u"System App Menu"},
    {0x87, u"System Menu Help"},
    {0x88, u"System Menu Exit"},
    {0x89, u"System Menu Select"},
    {0x8A, u"System Menu Right"},
    {0x8B, u"System Menu Left"},
    {0x8C, u"System Menu Up"},
    {0x8D, u"System Menu Down"},
    {0x8E, u"System Cold Restart"},
    {0x8F, u"System Warm Restart"},
    {0x90, u"D-pad Up"},
    {0x91, u"D-pad Down"},
    {0x92, u"D-pad Right"},
    {0x93, u"D-pad Left"},
};

// HUT 1.4 §10, Keyboard/Keypad Page: the keys that the letters, digits and
// function keys (made by code below) leave.
constexpr Named kKeyboard[] = {
    {0x00, u"No event indicated"},
    {0x01, u"Keyboard ErrorRollOver"},
    {0x02, u"Keyboard POSTFail"},
    {0x03, u"Keyboard ErrorUndefined"},
    {0x28, u"Keyboard Return (ENTER)"},
    {0x29, u"Keyboard ESCAPE"},
    {0x2A, u"Keyboard DELETE (Backspace)"},
    {0x2B, u"Keyboard Tab"},
    {0x2C, u"Keyboard Spacebar"},
    {0x2D, u"Keyboard - and (underscore)"},
    {0x2E, u"Keyboard = and +"},
    {0x2F, u"Keyboard [ and {"},
    {0x30, u"Keyboard ] and }"},
    {0x31, u"Keyboard \\ and |"},
    {0x32, u"Keyboard Non-US # and ~"},
    {0x33, u"Keyboard ; and :"},
    {0x34, u"Keyboard ' and \""},
    {0x35, u"Keyboard Grave Accent and Tilde"},
    {0x36, u"Keyboard , and <"},
    {0x37, u"Keyboard . and >"},
    {0x38, u"Keyboard / and ?"},
    {0x39, u"Keyboard Caps Lock"},
    {0x46, u"Keyboard PrintScreen"},
    {0x47, u"Keyboard Scroll Lock"},
    {0x48, u"Keyboard Pause"},
    {0x49, u"Keyboard Insert"},
    {0x4A, u"Keyboard Home"},
    {0x4B, u"Keyboard PageUp"},
    {0x4C, u"Keyboard Delete Forward"},
    {0x4D, u"Keyboard End"},
    {0x4E, u"Keyboard PageDown"},
    {0x4F, u"Keyboard RightArrow"},
    {0x50, u"Keyboard LeftArrow"},
    {0x51, u"Keyboard DownArrow"},
    {0x52, u"Keyboard UpArrow"},
    {0x53, u"Keypad Num Lock and Clear"},
    {0x54, u"Keypad /"},
    {0x55, u"Keypad *"},
    {0x56, u"Keypad -"},
    {0x57, u"Keypad +"},
    {0x58, u"Keypad ENTER"},
    {0x62, u"Keypad 0 and Insert"},
    {0x63, u"Keypad . and Delete"},
    {0x64, u"Keyboard Non-US \\ and |"},
    {0x65, u"Keyboard Application"},
    {0x66, u"Keyboard Power"},
    {0x67, u"Keypad ="},
    {0x7F, u"Keyboard Mute"},
    {0x80, u"Keyboard Volume Up"},
    {0x81, u"Keyboard Volume Down"},
    {0xE0, u"Keyboard LeftControl"},
    {0xE1, u"Keyboard LeftShift"},
    {0xE2, u"Keyboard LeftAlt"},
    {0xE3, u"Keyboard Left GUI"},
    {0xE4, u"Keyboard RightControl"},
    {0xE5, u"Keyboard RightShift"},
    {0xE6, u"Keyboard RightAlt"},
    {0xE7, u"Keyboard Right GUI"},
};

// HUT 1.4 §11, LED Page.
constexpr Named kLed[] = {
    {0x01, u"Num Lock"},    {0x02, u"Caps Lock"},
    {0x03, u"Scroll Lock"}, {0x04, u"Compose"},
    {0x05, u"Kana"},        {0x06, u"Power"},
    {0x07, u"Shift"},       {0x08, u"Do Not Disturb"},
    {0x09, u"Mute"},        {0x4B, u"Generic Indicator"},
};

// HUT 1.4 §15, Consumer Page.
constexpr Named kConsumer[] = {
    {0x001, u"Consumer Control"},
    {0x002, u"Numeric Key Pad"},
    {0x003, u"Programmable Buttons"},
    {0x004, u"Microphone"},
    {0x005, u"Headphone"},
    {0x006, u"Graphic Equalizer"},
    {0x030, u"Power"},
    {0x040, u"Menu"},
    {0x0B0, u"Play"},
    {0x0B1, u"Pause"},
    {0x0B2, u"Record"},
    {0x0B3, u"Fast Forward"},
    {0x0B4, u"Rewind"},
    {0x0B5, u"Scan Next Track"},
    {0x0B6, u"Scan Previous Track"},
    {0x0B7, u"Stop"},
    {0x0B8, u"Eject"},
    {0x0CD, u"Play/Pause"},
    {0x0E0, u"Volume"},
    {0x0E2, u"Mute"},
    {0x0E3, u"Bass"},
    {0x0E4, u"Treble"},
    {0x0E9, u"Volume Increment"},
    {0x0EA, u"Volume Decrement"},
    {0x183, u"AL Consumer Control Configuration"},
    {0x18A, u"AL Email Reader"},
    {0x192, u"AL Calculator"},
    {0x194, u"AL Local Machine Browser"},
    {0x221, u"AC Search"},
    {0x223, u"AC Home"},
    {0x224, u"AC Back"},
    {0x225, u"AC Forward"},
    {0x226, u"AC Stop"},
    {0x227, u"AC Refresh"},
    {0x22A, u"AC Bookmarks"},
    {0x238, u"AC Pan"},
};

// HUT 1.4 §16, Digitizers Page.
constexpr Named kDigitizers[] = {
    {0x01, u"Digitizer"},
    {0x02, u"Pen"},
    {0x03, u"Light Pen"},
    {0x04, u"Touch Screen"},
    {0x05, u"Touch Pad"},
    {0x06, u"Whiteboard"},
    {0x07, u"Coordinate Measuring Machine"},
    {0x08, u"3D Digitizer"},
    {0x09, u"Stereo Plotter"},
    {0x0A, u"Articulated Arm"},
    {0x0B, u"Armature"},
    {0x0C, u"Multiple Point Digitizer"},
    {0x0D, u"Free Space Wand"},
    {0x0E, u"Device Configuration"},
    {0x0F, u"Capacitive Heat Map Digitizer"},
    {0x20, u"Stylus"},
    {0x21, u"Puck"},
    {0x22, u"Finger"},
    {0x23, u"Device Settings"},
    {0x30, u"Tip Pressure"},
    {0x31, u"Barrel Pressure"},
    {0x32, u"In Range"},
    {0x33, u"Touch"},
    {0x34, u"Untouch"},
    {0x35, u"Tap"},
    {0x36, u"Quality"},
    {0x37, u"Data Valid"},
    {0x38, u"Transducer Index"},
    {0x39, u"Tablet Function Keys"},
    {0x3A, u"Program Change Keys"},
    {0x3B, u"Battery Strength"},
    {0x3C, u"Invert"},
    {0x3D, u"X Tilt"},
    {0x3E, u"Y Tilt"},
    {0x3F, u"Azimuth"},
    {0x40, u"Altitude"},
    {0x41, u"Twist"},
    {0x42, u"Tip Switch"},
    {0x43, u"Secondary Tip Switch"},
    {0x44, u"Barrel Switch"},
    {0x45, u"Eraser"},
    {0x46, u"Tablet Pick"},
    {0x47, u"Touch Valid"},
    {0x48, u"Width"},
    {0x49, u"Height"},
    {0x51, u"Contact Identifier"},
    {0x52, u"Device Mode"},
    {0x53, u"Device Identifier"},
    {0x54, u"Contact Count"},
    {0x55, u"Contact Count Maximum"},
    {0x56, u"Scan Time"},
};

// HID 1.11 §6.2.2.6, the collection types.
constexpr Named kCollections[] = {
    {0x00, u"Physical"},    {0x01, u"Application"},  {0x02, u"Logical"},        {0x03, u"Report"},
    {0x04, u"Named Array"}, {0x05, u"Usage Switch"}, {0x06, u"Usage Modifier"},
};

// Builds the names of the runs that follow a pattern and leaves the rest to kKeyboard. A usage in
// neither gives an empty text.
std::u16string keyboardUsageName(std::uint16_t usage) {
    if (usage >= 0x04 && usage <= 0x1D) {
        // 0x04 is a and 0x1D is z, so 0x06 gives a + 2, which is c.
        return std::u16string(u"Keyboard ") + static_cast<char16_t>(u'a' + (usage - 0x04));
    }
    // The digit 0 comes last in the usage order: 0x1E is 1 and 0x26 is 9, but 0x27 would run on
    // past the digits without its own case.
    if (usage >= 0x1E && usage <= 0x27) {
        // 1 to 9, then 0.
        return std::u16string(u"Keyboard ") +
               static_cast<char16_t>(usage == 0x27 ? u'0' : u'1' + (usage - 0x1E));
    }
    // F1 to F12; 0x45 gives 0x45 - 0x3A + 1 = 12.
    if (usage >= 0x3A && usage <= 0x45) {
        return formatText(u"Keyboard F%u", static_cast<unsigned>(usage - 0x3A + 1));
    }
    // F13 to F24 form a separate run, so the count resumes at 13: 0x73 gives 11 + 13 = 24.
    if (usage >= 0x68 && usage <= 0x73) {
        return formatText(u"Keyboard F%u", static_cast<unsigned>(usage - 0x68 + 13));
    }
    // Keypad 1 to 9 only; keypad 0 is 0x62 and has its row in kKeyboard.
    if (usage >= 0x59 && usage <= 0x61) {
        return formatText(u"Keypad %u", static_cast<unsigned>(usage - 0x59 + 1));
    }
    return std::u16string(lookUp(kKeyboard, usage));
}

// The vendor pages run from 0xFF00 to the top of the 16-bit range, so one bound is enough.
bool isVendorPage(std::uint16_t page) {
    return page >= 0xFF00;
}

// The item tags of HID 1.11 §6.2.2.4 (main), §6.2.2.7 (global) and §6.2.2.8
// (local), by bType and bTag.
constexpr std::uint8_t kMain = 0;
constexpr std::uint8_t kGlobal = 1;
// The two type bits can also hold 3, the reserved type, which has no constant and no names.
constexpr std::uint8_t kLocal = 2;

// An empty name means that the tag is undefined for its type, and shortItem then prints the item
// as reserved.
std::u16string_view itemName(std::uint8_t type, std::uint8_t tag) {
    // Each table has a slot for each of the 16 tags, so the tag is the index. The slots not listed
    // at the end are empty views; here the names begin at tag 8.
    static constexpr std::u16string_view kMainNames[16] = {{},
                                                           {},
                                                           {},
                                                           {},
                                                           {},
                                                           {},
                                                           {},
                                                           {},
                                                           u"Input",
                                                           u"Output",
                                                           u"Collection",
                                                           u"Feature",
                                                           u"End Collection"};
    static constexpr std::u16string_view kGlobalNames[16] = {u"Usage Page",
                                                             u"Logical Minimum",
                                                             u"Logical Maximum",
                                                             u"Physical Minimum",
                                                             u"Physical Maximum",
                                                             u"Unit Exponent",
                                                             u"Unit",
                                                             u"Report Size",
                                                             u"Report ID",
                                                             u"Report Count",
                                                             u"Push",
                                                             u"Pop"};
    // Tag 6 is undefined, and its empty slot keeps String Index at 7.
    static constexpr std::u16string_view kLocalNames[16] = {u"Usage",
                                                            u"Usage Minimum",
                                                            u"Usage Maximum",
                                                            u"Designator Index",
                                                            u"Designator Minimum",
                                                            u"Designator Maximum",
                                                            {},
                                                            u"String Index",
                                                            u"String Minimum",
                                                            u"String Maximum",
                                                            u"Delimiter"};
    std::u16string_view name;
    switch (type) {
        case kMain:
            name = kMainNames[tag & 0x0F];
            break;
        case kGlobal:
            name = kGlobalNames[tag & 0x0F];
            break;
        case kLocal:
            name = kLocalNames[tag & 0x0F];
            break;
        default:
            break;
    }
    return name;
}

// The words of the data of Input, Output and Feature items (HID 1.11
// §6.2.2.5): one word for each of bits 0 to 8, cleared or set. Bit 7 is
// reserved in an Input item.
void appendMainDataWords(std::u16string& out, std::uint32_t data, bool input) {
    // The first index is the bit and the second its value, so the left word stands for a clear
    // bit. Bits above 8 add no words.
    static constexpr std::u16string_view kWords[9][2] = {
        {u"Data", u"Constant"},
        {u"Array", u"Variable"},
        {u"Absolute", u"Relative"},
        {u"No Wrap", u"Wrap"},
        {u"Linear", u"Non Linear"},
        {u"Preferred State", u"No Preferred"},
        {u"No Null Position", u"Null State"},
        {u"Non Volatile", u"Volatile"},
        {u"Bit Field", u"Buffered Bytes"},
    };
    out.append(u"   (");
    bool first = true;
    for (unsigned bit = 0; bit < 9; ++bit) {
        // Skipped before the separator is written, so no empty place is left between two commas.
        if (bit == 7 && input) {
            continue;
        }
        if (!first) {
            out.append(u", ");
        }
        first = false;
        // For an Input item with data 0x02, bit 1 picks Variable and the others their left words:
        // Data, Variable, Absolute, No Wrap and so on.
        out.append(kWords[bit][(data >> bit) & 1]);
    }
    out.append(u")");
}

// HID 1.11 §6.2.2.7, the system nibble of a Unit item.
std::u16string_view unitSystemName(std::uint32_t unit) {
    // Only the lowest nibble counts here; the higher nibbles of the item do not change the name,
    // so 0x11 is SI Linear just as 0x01 is.
    switch (unit & 0x0F) {
        case 0x0:
            return u"None";
        case 0x1:
            return u"SI Linear";
        case 0x2:
            return u"SI Rotation";
        case 0x3:
            return u"English Linear";
        case 0x4:
            return u"English Rotation";
        case 0xF:
            return u"Vendor-defined";
        default:
            return u"Reserved";
    }
}

// The sign bit is that of the item's own size, which is why the size is needed beside the data:
// 0x81 in one byte is -127, but 0x0081 in two bytes is 129.
std::int32_t signedData(std::uint32_t data, std::size_t size) {
    switch (size) {
        case 1:
            return static_cast<std::int8_t>(data);
        case 2:
            return static_cast<std::int16_t>(data);
        // Four bytes need no narrowing, and an item without data arrives as 0.
        default:
            return static_cast<std::int32_t>(data);
    }
}

// The global items that Push saves and Pop restores; only the usage page
// names anything here.
struct GlobalState {
    // No usage table belongs to page 0, so a usage that comes before the first Usage Page item
    // gets no name.
    std::uint16_t usagePage = 0;
};

// "Page: Usage" of a 32-bit usage, or the usage's name on the page in force.
void appendUsageWords(std::u16string& out, std::uint32_t data, std::size_t size,
                      std::uint16_t pageInForce) {
    // Adds the name in brackets, or nothing when there is none, so an unknown usage still has its
    // hex value in the row.
    std::u16string name;
    // A four-byte usage brings its own page in the upper half and ignores the page in force:
    // 0x00010002 is usage 0x02 on page 0x01 and prints as Generic Desktop: Mouse.
    if (size == 4) {
        const auto page = static_cast<std::uint16_t>(data >> 16);
        const std::u16string usage = hidUsageName(page, static_cast<std::uint16_t>(data));
        name = hidUsagePageName(page);
        // The page name is present in either case; without a known usage it stands alone, with no
        // colon.
        if (!usage.empty()) {
            name += u": ";
            name += usage;
        }
    } else {
        name = hidUsageName(pageInForce, static_cast<std::uint16_t>(data));
    }
    if (!name.empty()) {
        appendFormatted(out, u"   (%s)", {FormatArg(name)});
    }
}

// In levels of two blanks each, so a row is indented by 64 blanks at most.
constexpr unsigned kMaxIndent = 32;

// A report descriptor's block is a buffer of the model of its own, walked as
// one descriptor; inside the HID descriptor's block when the extended report
// shows it there. Nothing happens unless a model is being made.
void openModelBuffer(ReportWriter& writer, std::uint8_t interfaceNumber, ByteView bytes) {
    // Pairs with closeModelBuffer: each caller opens before its title and closes after its last
    // text, so that the block's text lies between the two positions recorded.
    descriptors::FieldRecorder* const recorder = writer.recorder;
    if (recorder == nullptr) {
        return;
    }
    // The buffer has to be open before a descriptor can begin in it, and the type is then set on
    // the descriptor just added.
    recorder->beginBuffer(descriptors::BufferKind::HidReport, interfaceNumber, bytes.data(),
                          bytes.size());
    recorder->beginDescriptor(bytes.data(), writer.textPosition());
    // The recorder takes a descriptor's type from its second byte; a report
    // descriptor begins with an item, and its type is the one the HID
    // descriptor lists it by.
    recorder->model().buffers.back().descriptors.back().type = kHidReportDescriptorType;
}

void closeModelBuffer(ReportWriter& writer) {
    // Ends the two in the reverse order of their opening, the descriptor first. The null test
    // matches the one in openModelBuffer, so without a recorder both do nothing.
    if (writer.recorder != nullptr) {
        writer.recorder->endDescriptor(writer.ReportText, writer.handedOverUnits,
                                       writer.textPosition());
        writer.recorder->endBuffer();
    }
}

// Walks the items of one report descriptor and prints a row for each. The collection depth, the
// usage page and the pushed states carry over from item to item, so every descriptor needs a new
// object and a single run.
class ItemPrinter {
public:
    // Keeps a reference and a view and copies no bytes, so the writer and the bytes must outlive
    // the object.
    ItemPrinter(ReportWriter& writer, ByteView bytes) : writer_(writer), bytes_(bytes) {}

    void run() {
        std::size_t position = 0;
        // The walk goes by the sizes the items give, as nothing else marks where an item starts.
        // Without bytes nothing is printed.
        while (position < bytes_.size()) {
            const std::size_t next = item(position);
            // Zero can serve as the stop sign because an item ends at least one byte after its
            // start.
            if (next == 0) {
                // After a cut item the rest cannot be divided into items, so the check for open
                // collections is left out too.
                return;
            }
            position = next;
        }
        // Open collections do not stop the walk; they are counted and reported once, after the
        // last item.
        if (depth_ > 0) {
            appendFormat(writer_,
                         u"ERROR: %u Collection items are not closed by End Collection\r\n",
                         depth_);
        }
    }

private:
    // Prints the item at `position` and returns the position after it, or 0
    // when the item is cut short by the end of the bytes.
    std::size_t item(std::size_t position) {
        const std::uint8_t prefix = bytes_.u8(position);
        // Tested before the prefix is taken apart: as a short item 0xFE would pass for type 3, tag
        // 15 and two bytes of data, and the walk would lose its place.
        if (prefix == 0xFE) {
            return longItem(position);
        }
        // The size code is not a plain count: 0, 1 and 2 mean that many bytes, but 3 means four.
        const std::size_t size = (prefix & 0x03) == 3 ? 4 : (prefix & 0x03);
        // Checked before any data byte is read. The length given to cut includes the prefix, hence
        // the added 1.
        if (!bytes_.has(position + 1, size)) {
            cut(position, 1 + size);
            return 0;
        }
        std::uint32_t data = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // The bytes arrive lowest first and the unused upper ones stay 0. Sign is left to
            // signedData, which knows the size.
            data |= static_cast<std::uint32_t>(bytes_.u8(position + 1 + i)) << (8 * i);
        }
        // The bytes 0x26 0xFF 0x00 give size 2, type 1 and tag 2, a Logical Maximum of 0x00FF, or
        // 255. With 0x25 0xFF the size is 1 and the same tag shows -1.
        const auto type = static_cast<std::uint8_t>((prefix >> 2) & 0x03);
        const auto tag = static_cast<std::uint8_t>(prefix >> 4);
        shortItem(type, tag, data, position + 1, size);
        return position + 1 + size;
    }

    // A long item (HID 1.11 §6.2.2.3): 0xFE, bDataSize, bLongItemTag, data.
    // No long item tags are defined; the row shows the tag and the data. Its
    // field is the tag, the value the row shows.
    std::size_t longItem(std::size_t position) {
        // Two checks are needed: the three header bytes must be there before the data size can be
        // read, and only then can the data be checked.
        if (!bytes_.has(position, 3)) {
            cut(position, 3);
            return 0;
        }
        const std::size_t dataSize = bytes_.u8(position + 1);
        if (!bytes_.has(position + 3, dataSize)) {
            cut(position, 3 + dataSize);
            return 0;
        }
        std::u16string& out = writer_.ReportText;
        markField(writer_, bytes_, position + 2, 1);
        appendFormat(writer_, u"0x%02X\t", bytes_.u8(position + 2));
        indent();
        appendFormat(writer_, u"Long Item   (bLongItemTag, %u bytes of data", dataSize);
        // The colon belongs to the list of bytes, so an item without data closes its bracket
        // directly after the count.
        if (dataSize > 0) {
            out.append(u":");
            for (std::size_t i = 0; i < dataSize; ++i) {
                appendFormat(writer_, u" 0x%02X", bytes_.u8(position + 3 + i));
            }
        }
        out.append(u")\r\n");
        // Skips the header and the data. The depth and the usage page stay as they were.
        return position + 3 + dataSize;
    }

    // Reports an item that runs past the end and dumps what is left of it. If the last bytes, at
    // offset 10, are 0x26 0xFF, the line says that 3 bytes are needed and 2 are left.
    void cut(std::size_t position, std::size_t needed) {
        const ByteView rest = bytes_.from(position);
        appendFormat(writer_, u"ERROR: Item at offset %u needs %u bytes, only %u are left:",
                     static_cast<std::uint32_t>(position), static_cast<std::uint32_t>(needed),
                     static_cast<std::uint32_t>(rest.size()));
        for (std::size_t i = 0; i < rest.size(); ++i) {
            appendFormat(writer_, u" 0x%02X", rest.u8(i));
        }
        writer_.ReportText.append(u"\r\n");
    }

    // Two blanks per open collection, up to kMaxIndent levels: a descriptor
    // of nothing but Collection items (32767 in 65535 bytes) would otherwise
    // make a text that grows with the square of its length.
    void indent() {
        // Only the blanks are capped; depth_ goes on counting, so collections nested deeper still
        // close correctly.
        for (unsigned level = 0; level < depth_ && level < kMaxIndent; ++level) {
            writer_.ReportText.append(u"  ");
        }
    }

    // The item's row; its field is its data, `size` bytes at `dataOffset` (no
    // bytes, at that place, for an item without data).
    void shortItem(std::uint8_t type, std::uint8_t tag, std::uint32_t data, std::size_t dataOffset,
                   std::size_t size) {
        std::u16string& out = writer_.ReportText;
        // Handled before the row is indented, so that End Collection lines up with its Collection
        // and not with the items inside.
        if (type == kMain && tag == 0x0C) {
            // The depth is unsigned, and taking 1 from 0 would wrap to a huge number. The error
            // line comes first, and the item's own row still follows it.
            if (depth_ == 0) {
                out.append(u"ERROR: End Collection without an open Collection\r\n");
            } else {
                --depth_;
            }
        }
        // Marked after the possible error line, so the mark directly precedes the row it belongs
        // to.
        markField(writer_, bytes_, dataOffset, size);
        // The hex digits show the size of the data, so 0x01 and 0x0001 stay distinct. An item
        // without data shares the two-digit form and shows 0x00.
        switch (size) {
            case 4:
                appendFormat(writer_, u"0x%08X\t", data);
                break;
            case 2:
                appendFormat(writer_, u"0x%04X\t", data);
                break;
            default:
                appendFormat(writer_, u"0x%02X\t", data);
                break;
        }
        indent();
        const std::u16string_view name = itemName(type, tag);
        // Undefined tags are shown by type and tag number, and the walk goes on, because their
        // size is known from the prefix. The type has two bits, so it stays within the four kinds.
        if (name.empty()) {
            static constexpr std::u16string_view kKinds[4] = {u"Main", u"Global", u"Local",
                                                              u"Reserved"};
            appendFormat(writer_, u"Reserved %s Item   (bTag 0x%X)\r\n", kKinds[type], tag);
            return;
        }
        out.append(name);
        switch (type) {
            case kMain:
                mainWords(tag, data);
                break;
            case kGlobal:
                globalWords(tag, data, size);
                break;
            // Only local items get here: type 3 has no names and has already returned.
            default:
                localWords(tag, data, size);
                break;
        }
        out.append(u"\r\n");
    }

    // Adds the words after the name of a main item. End Collection has none and falls to the
    // default; its work on the depth is done in shortItem.
    void mainWords(std::uint8_t tag, std::uint32_t data) {
        std::u16string& out = writer_.ReportText;
        switch (tag) {
            case 0x08:
                appendMainDataWords(out, data, true);
                return;
            // Output and Feature share one case because bit 7 has a meaning in both, unlike in
            // Input.
            case 0x09:
            case 0x0B:
                appendMainDataWords(out, data, false);
                return;
            case 0x0A: {
                const std::u16string_view kind =
                    lookUp(kCollections, static_cast<std::uint16_t>(data));
                if (!kind.empty()) {
                    appendFormat(writer_, u"   (%s)", kind);
                } else if (data >= 0x80 && data <= 0xFF) {
                    out.append(u"   (Vendor-defined)");
                } else {
                    out.append(u"   (Reserved)");
                }
                // Raised after this row has been indented, so the Collection stays at the outer
                // level and the items after it move in by one.
                ++depth_;
                return;
            }
            default:
                return;
        }
    }

    // Adds the words of a global item and, for Usage Page, Push and Pop, changes the state that
    // later usages are named by.
    void globalWords(std::uint8_t tag, std::uint32_t data, std::size_t size) {
        std::u16string& out = writer_.ReportText;
        switch (tag) {
            case 0x00:
                // Stays in force until another Usage Page or a Pop replaces it.
                state_.usagePage = static_cast<std::uint16_t>(data);
                appendFormat(writer_, u"   (%s)", hidUsagePageName(state_.usagePage));
                return;
            case 0x01:
            case 0x02:
            case 0x03:
            case 0x04:
                // Minimums and maximums are signed (HID 1.11 §6.2.2.7).
                appendFormat(writer_, u"   (%d)", signedData(data, size));
                return;
            // Flipping bit 3 and taking away 8 extends the nibble's sign: 0x0E becomes 0x06 - 8 =
            // -2 and 0x03 becomes 0x0B - 8 = 3. A one-byte 0xFE is above 0x0F, so signedData reads
            // it, also as -2.
            case 0x05:
                // The exponent's codes are a nibble: 0x8 to 0xF are -8 to -1
                // (HID 1.11 §6.2.2.7); a wider value is read as signed.
                appendFormat(writer_, u"   (%d)",
                             data <= 0x0F ? static_cast<std::int32_t>(data ^ 0x08) - 8
                                          : signedData(data, size));
                return;
            case 0x06:
                appendFormat(writer_, u"   (System: %s)", unitSystemName(data));
                return;
            // Report Size, Report ID and Report Count are plain counts or numbers, so 0xFF is 255
            // here and not -1.
            case 0x07:
            case 0x08:
            case 0x09:
                appendFormat(writer_, u"   (%u)", data);
                return;
            case 0x0A:
                // Push saves a copy, and the current state stays in force after it.
                saved_.push_back(state_);
                return;
            case 0x0B:
                // back and pop_back are undefined on an empty vector. A Pop without a Push is
                // noted in its row and leaves the usage page unchanged.
                if (saved_.empty()) {
                    out.append(u"   (ERROR: no state was pushed)");
                } else {
                    // The last state pushed comes back first, so nested pairs undo each other from
                    // the inside out.
                    state_ = saved_.back();
                    saved_.pop_back();
                }
                return;
            default:
                return;
        }
    }

    // Adds the words of a local item. It reads the usage page that globalWords keeps, but changes
    // no state itself.
    void localWords(std::uint8_t tag, std::uint32_t data, std::size_t size) {
        switch (tag) {
            case 0x00:
            case 0x01:
            case 0x02:
                // The size goes along because it tells a usage with its own page from one that
                // needs the page in force.
                appendUsageWords(writer_.ReportText, data, size, state_.usagePage);
                return;
            case 0x0A:
                // A Delimiter is defined for 1 and 0 only; another value keeps its hex form and
                // gets no words.
                writer_.ReportText.append(data == 1   ? u"   (Open set)"
                                          : data == 0 ? u"   (Close set)"
                                                      : u"");
                return;
            // Designator and string items hold indexes, which are shown as unsigned decimals.
            default:
                appendFormat(writer_, u"   (%u)", data);
                return;
        }
    }

    ReportWriter& writer_;
    ByteView bytes_;
    // The number of collections open at this point. It sets the indent of a row and, if it is not
    // 0 at the end, raises the error in run.
    unsigned depth_ = 0;
    GlobalState state_;
    // A stack of the states saved by Push, the latest at the back.
    std::vector<GlobalState> saved_;
};

}  // namespace

// Gives a text for every page number, so callers can print it untested. The table comes first,
// then the vendor range, where 0xFF12 reads Vendor-defined 0xFF12, and what remains is Reserved.
std::u16string hidUsagePageName(std::uint16_t page) {
    const std::u16string_view name = lookUp(kUsagePages, page);
    if (!name.empty()) {
        return std::u16string(name);
    }
    if (isVendorPage(page)) {
        return formatText(u"Vendor-defined 0x%04X", page);
    }
    return u"Reserved";
}

// Picks the table or the rule for the page. Unlike hidUsagePageName it can return an empty text,
// which tells the caller to print no name.
std::u16string hidUsageName(std::uint16_t page, std::uint16_t usage) {
    switch (page) {
        case 0x01:
            return std::u16string(lookUp(kGenericDesktop, usage));
        case 0x07:
            return keyboardUsageName(usage);
        case 0x08:
            return std::u16string(lookUp(kLed, usage));
        // Buttons are named by their number, so no table is needed; 0 means that none is pressed.
        case 0x09:
            return usage == 0 ? std::u16string(u"No button pressed")
                              : formatText(u"Button %u", usage);
        case 0x0C:
            return std::u16string(lookUp(kConsumer, usage));
        case 0x0D:
            return std::u16string(lookUp(kDigitizers, usage));
        // A page can have a name in kUsagePages and still get here, because only some of the pages
        // have names for their usages.
        default:
            break;
    }
    // The usage's number is kept in the name, as its meaning is the vendor's own.
    if (isVendorPage(page)) {
        return formatText(u"Vendor-defined usage 0x%04X", usage);
    }
    return {};
}

// Prints the complete block: title, two derived rows, one row for each item and then the raw
// bytes.
void printHidReportDescriptor(ReportWriter& writer, std::uint8_t interfaceNumber, ByteView bytes) {
    openModelBuffer(writer, interfaceNumber, bytes);
    printBlockTitle(writer, u"HID Report Descriptor:\r\n");
    writer.ReportText.append(u"Value\tValuename\r\n");
    // Neither row is read from the report descriptor's bytes: the interface
    // is the request's, the length the count of the bytes that came. The
    // interface is a field of no bytes, the length one of all of them.
    markDerivedField(writer, bytes, 0, 0);
    appendFormat(writer, u"0x%02X\tbInterfaceNumber\r\n", interfaceNumber);
    markDerivedField(writer, bytes, 0, bytes.size());
    appendFormat(writer, u"0x%04X\twDescriptorLength\r\n",
                 static_cast<std::uint32_t>(bytes.size()));
    // The temporary object gives this descriptor a fresh depth, usage page and stack, and is gone
    // once the walk ends.
    ItemPrinter(writer, bytes).run();
    // The dump covers all the bytes, so it also shows those after an item at which the walk had to
    // stop.
    writer.ReportText.append(u"Hex dump: \r\n");
    appendHexLines(writer.ReportText, bytes);
    writer.ReportText.append(u"\r\n");
    closeModelBuffer(writer);
}

// Prints the outcome of one entry: the descriptor if its bytes are there, or else a block with the
// error code.
void printHidReportDescriptorEntry(ReportWriter& writer, const HidReportDescriptorEntry& entry) {
    // Either condition alone is enough. The test for data also protects the dereference further
    // down.
    if (entry.status != 0 || !entry.data) {
        // A buffer without bytes, so that the ERROR line is the report descriptor's.
        openModelBuffer(writer, entry.interfaceNumber, ByteView());
        printBlockTitle(writer, u"HID Report Descriptor:\r\n");
        appendFormat(writer,
                     u"ERROR: Report descriptor of interface 0x%02X is not available. Error "
                     u"code: 0x%08X\r\n\r\n",
                     entry.interfaceNumber, entry.status);
        closeModelBuffer(writer);
        return;
    }
    // Data that is present but empty counts as a result: it gets the full block with a length of
    // 0x0000 and no item rows.
    printHidReportDescriptor(writer, entry.interfaceNumber,
                             ByteView(entry.data->data(), entry.data->size()));
}

// Works from the writer's current interface number, so it has to be called while that interface is
// the one being reported.
void printHidReportDescriptorsOfInterface(ReportWriter& writer) {
    // Without a list there is nothing to show, and the report gets no text from here.
    if (writer.hidReportDescriptors == nullptr) {
        return;
    }
    for (const HidReportDescriptorEntry& entry : *writer.hidReportDescriptors) {
        // The search does not stop at the first match, so several entries for one interface are
        // all printed, in list order.
        if (entry.interfaceNumber == writer.currentInterfaceNumber) {
            printHidReportDescriptorEntry(writer, entry);
        }
    }
}

}  // namespace kavrolen
