// SPDX-License-Identifier: Apache-2.0
#include "descriptors/descriptor_diff.h"

#include <algorithm>
#include <map>
#include <string_view>
#include <utility>

namespace kavrolen::descriptors {
namespace {

// The descriptor types whose place in a set gives the identity of what
// follows them (USB 2.0 Table 9-5; the interface association and the BOS,
// USB 3.2 Table 9-6).
constexpr std::uint8_t kDeviceType = 0x01;
constexpr std::uint8_t kConfigurationType = 0x02;
constexpr std::uint8_t kInterfaceType = 0x04;
constexpr std::uint8_t kEndpointType = 0x05;
constexpr std::uint8_t kQualifierType = 0x06;
constexpr std::uint8_t kOtherSpeedConfigurationType = 0x07;
constexpr std::uint8_t kAssociationType = 0x0B;
constexpr std::uint8_t kBosType = 0x0F;

// The fields, as the report names them, that name a class-specific descriptor
// among its siblings: the terminals, units, clocks and power domains of audio
// control, the jacks and elements of MIDI streaming, the terminals and units of
// video control, the formats and frames of video streaming, and the type of a
// BOS device capability.
constexpr std::u16string_view kIdentityFields[] = {
    u"bTerminalID", u"bUnitID",        u"bUintID",      u"bClockID",    u"bJackID",
    u"bElementID",  u"bPowerDomainID", u"bFormatIndex", u"bFrameIndex", u"bDevCapabilityType",
};

// Above this many pairs of fields, two descriptors' fields are matched by name
// and occurrence instead of by their longest common run of names.
constexpr std::size_t kAlignmentLimit = 4'000'000;

constexpr std::u16string_view kPathSeparator = u" / ";

std::u16string ascii(std::string_view text) {
    return std::u16string(text.begin(), text.end());
}

std::u16string decimal(std::uint64_t value) {
    return ascii(std::to_string(value));
}

std::u16string hexNumber(std::uint64_t value, int digits) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::u16string text;
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) {
        text += static_cast<char16_t>(kDigits[(value >> shift) & 0xF]);
    }
    return u"0x" + text;
}

// "0x0016": an offset as `check` writes it.
std::u16string offsetText(std::size_t offset) {
    return hexNumber(offset, offset > 0xFFFF ? 8 : 4);
}

std::u16string hexBytes(const std::vector<std::uint8_t>& bytes, std::size_t offset,
                        std::size_t length) {
    std::u16string text;
    for (std::size_t i = offset; i < offset + length && i < bytes.size(); ++i) {
        if (!text.empty()) {
            text += u' ';
        }
        text += hexNumber(bytes[i], 2);
    }
    return text;
}

// A field's value as the identity shows it: as the report shows it, "?"
// where the descriptor has no such field.
std::u16string shownValue(const Descriptor& d, std::u16string_view fieldName) {
    const Field* f = d.field(fieldName);
    return f != nullptr ? f->shown : u"?";
}

std::u16string decimalValue(const Descriptor& d, std::u16string_view fieldName) {
    const std::optional<std::uint64_t> value = d.value(fieldName);
    return value ? decimal(*value) : u"?";
}

// The bytes of [offset, offset + length) that `buffer` holds.
std::pair<std::size_t, std::size_t> heldRange(const Buffer& buffer, std::size_t offset,
                                              std::size_t length) {
    const std::size_t begin = std::min(offset, buffer.bytes.size());
    const std::size_t end = std::min(begin + length, buffer.bytes.size());
    return {begin, end - begin};
}

// An ERROR line as one line: without the blanks and line break it ends in.
std::u16string errorLine(std::u16string_view message) {
    while (!message.empty() &&
           (message.back() == u' ' || message.back() == u'\r' || message.back() == u'\n')) {
        message.remove_suffix(1);
    }
    return std::u16string(message);
}

// How many bytes a descriptor takes: its length, or as far as its fields
// reach; a HID report descriptor, which has no length of its own, takes its
// whole buffer.
std::size_t extentOf(const Buffer& buffer, const Descriptor& d) {
    if (buffer.kind == BufferKind::HidReport) {
        return buffer.bytes.size() - std::min(d.offset, buffer.bytes.size());
    }
    std::size_t extent = d.length;
    for (const Field& f : d.fields) {
        if (f.offset >= d.offset) {
            extent = std::max(extent, f.offset + f.length - d.offset);
        }
    }
    return extent;
}

struct PlacedDescriptor {
    const Descriptor* descriptor;
    std::u16string path;
};

struct PlacedBuffer {
    const Buffer* buffer;
    std::size_t start;
    std::u16string path;
    std::vector<PlacedDescriptor> descriptors;
};

// Makes paths unique by the place among their equals: the second
// "interface 0 alt 0" becomes "interface 0 alt 0 #2" (and so do the paths
// below it, which are made from it).
class EqualPaths {
public:
    std::u16string unique(std::u16string path) {
        const std::size_t count = ++seen_[path];
        if (count > 1) {
            path += u" #" + decimal(count);
        }
        return path;
    }

private:
    std::map<std::u16string, std::size_t> seen_;
};

// The type a buffer's first descriptor has when it heads the buffer.
std::optional<std::uint8_t> headType(BufferKind kind) {
    switch (kind) {
        case BufferKind::Device:
            return kDeviceType;
        case BufferKind::Qualifier:
            return kQualifierType;
        case BufferKind::Configuration:
            return kConfigurationType;
        case BufferKind::OtherSpeedConfiguration:
            return kOtherSpeedConfigurationType;
        case BufferKind::Bos:
            return kBosType;
        case BufferKind::Hub:
        case BufferKind::HidReport:
        case BufferKind::File:
            break;
    }
    return std::nullopt;
}

// A buffer of a file is named by the descriptor that heads it, as the
// device's buffers are.
BufferKind kindOfFileBuffer(const Buffer& buffer) {
    if (buffer.descriptors.empty()) {
        return BufferKind::File;
    }
    switch (buffer.descriptors.front().type) {
        case kDeviceType:
            return BufferKind::Device;
        case kQualifierType:
            return BufferKind::Qualifier;
        case kConfigurationType:
            return BufferKind::Configuration;
        case kOtherSpeedConfigurationType:
            return BufferKind::OtherSpeedConfiguration;
        case kBosType:
            return BufferKind::Bos;
        default:
            return BufferKind::File;
    }
}

std::u16string bufferPath(const Buffer& buffer, BufferKind kind) {
    const std::u16string name = ascii(bufferKindName(kind));
    switch (kind) {
        case BufferKind::Configuration:
        case BufferKind::OtherSpeedConfiguration:
            if (!buffer.descriptors.empty()) {
                const Descriptor& head = buffer.descriptors.front();
                if (const auto value = head.value(u"bConfigurationValue")) {
                    return name + u" " + decimal(*value);
                }
            }
            return name + u" index " + decimal(buffer.index);
        case BufferKind::HidReport:
            return name + u" interface " + decimal(buffer.index);
        default:
            return name;
    }
}

// The label of a descriptor that is neither an interface nor an endpoint:
// its title and, where it has one, the ID that names it.
std::u16string entityLabel(const Descriptor& d) {
    std::u16string label = d.known() ? d.name : u"descriptor " + hexNumber(d.type, 2);
    for (const std::u16string_view idName : kIdentityFields) {
        if (const Field* f = d.field(idName)) {
            label += u" ";
            label += idName;
            label += u" " + f->shown;
            break;
        }
    }
    return label;
}

std::u16string joined(const std::u16string& parent, const std::u16string& label) {
    return parent + std::u16string(kPathSeparator) + label;
}

// Every buffer and descriptor of a set with its identity.
std::vector<PlacedBuffer> placeSet(const DescriptorSet& set) {
    std::vector<PlacedBuffer> placed;
    EqualPaths bufferPaths;
    for (std::size_t b = 0; b < set.model.buffers.size(); ++b) {
        const Buffer& buffer = set.model.buffers[b];
        const BufferKind kind =
            buffer.kind == BufferKind::File ? kindOfFileBuffer(buffer) : buffer.kind;
        PlacedBuffer p{&buffer,
                       b < set.bufferStarts.size() ? set.bufferStarts[b] : 0,
                       bufferPaths.unique(bufferPath(buffer, kind)),
                       {}};
        placed.push_back(std::move(p));
    }
    for (PlacedBuffer& p : placed) {
        const Buffer& buffer = *p.buffer;
        const BufferKind kind =
            buffer.kind == BufferKind::File ? kindOfFileBuffer(buffer) : buffer.kind;
        const std::optional<std::uint8_t> head = headType(kind);
        std::u16string interfacePath;
        std::u16string endpointPath;
        EqualPaths paths;
        for (std::size_t i = 0; i < buffer.descriptors.size(); ++i) {
            const Descriptor& d = buffer.descriptors[i];
            std::u16string path;
            const bool heads =
                i == 0 &&
                (head ? d.type == *head : kind == BufferKind::Hub || kind == BufferKind::HidReport);
            if (heads) {
                path = p.path;
            } else if (d.type == kInterfaceType) {
                path = paths.unique(
                    joined(p.path, u"interface " + decimalValue(d, u"bInterfaceNumber") + u" alt " +
                                       decimalValue(d, u"bAlternateSetting")));
                interfacePath = path;
                endpointPath.clear();
            } else if (d.type == kAssociationType) {
                path = paths.unique(
                    joined(p.path, u"association " + decimalValue(d, u"bFirstInterface")));
                interfacePath.clear();
                endpointPath.clear();
            } else if (d.type == kEndpointType) {
                path = paths.unique(joined(interfacePath.empty() ? p.path : interfacePath,
                                           u"endpoint " + shownValue(d, u"bEndpointAddress")));
                endpointPath = path;
            } else {
                const std::u16string& parent = !endpointPath.empty()    ? endpointPath
                                               : !interfacePath.empty() ? interfacePath
                                                                        : p.path;
                path = paths.unique(joined(parent, entityLabel(d)));
            }
            p.descriptors.push_back({&d, std::move(path)});
        }
    }
    return placed;
}

// Visits the items of two lists, paired by their unique keys, in the order of
// the second list; an item only the first holds comes where it stood, before
// the next paired item that followed it.
template <class Visit>
void visitPaired(const std::vector<std::u16string>& first,
                 const std::vector<std::u16string>& second, Visit visit) {
    std::map<std::u16string_view, std::size_t> index;
    for (std::size_t i = 0; i < first.size(); ++i) {
        index.emplace(first[i], i);
    }
    std::vector<bool> paired(first.size(), false);
    std::vector<std::optional<std::size_t>> partner(second.size());
    for (std::size_t j = 0; j < second.size(); ++j) {
        if (const auto found = index.find(second[j]); found != index.end()) {
            partner[j] = found->second;
            paired[found->second] = true;
        }
    }
    std::size_t next = 0;  // the first item of the first list not yet passed
    for (std::size_t j = 0; j < second.size(); ++j) {
        if (!partner[j]) {
            visit(std::optional<std::size_t>(), std::optional<std::size_t>(j));
            continue;
        }
        for (; next < *partner[j]; ++next) {
            if (!paired[next]) {
                visit(std::optional<std::size_t>(next), std::optional<std::size_t>());
            }
        }
        next = std::max(next, *partner[j] + 1);
        visit(partner[j], std::optional<std::size_t>(j));
    }
    for (; next < first.size(); ++next) {
        if (!paired[next]) {
            visit(std::optional<std::size_t>(next), std::optional<std::size_t>());
        }
    }
}

struct Comparison {
    std::vector<Difference>& out;

    void add(Change change, Subject subject, std::u16string path, std::u16string name,
             std::optional<DifferenceSide> first, std::optional<DifferenceSide> second) {
        out.push_back({change, subject, std::move(path), std::move(name), std::move(first),
                       std::move(second)});
    }

    static DifferenceSide fieldSide(const Field& f, const PlacedBuffer& p) {
        return {p.start + f.offset, f.length, f.shown, f.text, p.buffer};
    }

    static DifferenceSide bytesSide(const Buffer& buffer, std::size_t start, std::size_t offset,
                                    std::size_t length) {
        const auto [at, held] = heldRange(buffer, offset, length);
        return {start + at, held, hexBytes(buffer.bytes, at, held), {}, &buffer};
    }

    static std::vector<std::uint8_t> fieldBytes(const Buffer& buffer, const Field& f) {
        const auto [at, held] = heldRange(buffer, f.offset, f.length);
        return {buffer.bytes.begin() + static_cast<std::ptrdiff_t>(at),
                buffer.bytes.begin() + static_cast<std::ptrdiff_t>(at + held)};
    }

    // A field's value as two fields are compared: as the report shows it, and
    // its bytes.
    static std::u16string valueKey(const Buffer& buffer, const Field& f) {
        std::u16string key = f.shown;
        key += u'\0';
        for (const std::uint8_t byte : fieldBytes(buffer, f)) {
            key += static_cast<char16_t>(byte);
        }
        return key;
    }

    // The pairs of fields that match by name (and depth), in order: the run
    // of pairs that weighs most, a pair of equal values weighing more than a
    // pair of changed ones, so that an inserted field (a HID item) pairs the
    // rest as before it, even one of the same name as its neighbours.
    static std::vector<std::pair<std::size_t, std::size_t>> alignFields(
        const Buffer& bufferA, const std::vector<Field>& a, const Buffer& bufferB,
        const std::vector<Field>& b) {
        const auto pairable = [](const Field& x, const Field& y) {
            return x.name == y.name && x.depth == y.depth;
        };
        std::vector<std::pair<std::size_t, std::size_t>> pairs;
        const std::size_t n = a.size();
        const std::size_t m = b.size();
        if (n * m > kAlignmentLimit) {
            std::map<std::pair<std::u16string, std::size_t>, std::size_t> byName;
            std::map<std::u16string, std::size_t> seen;
            for (std::size_t i = 0; i < n; ++i) {
                byName[{a[i].name, seen[a[i].name]++}] = i;
            }
            seen.clear();
            for (std::size_t j = 0; j < m; ++j) {
                if (const auto found = byName.find({b[j].name, seen[b[j].name]++});
                    found != byName.end()) {
                    pairs.emplace_back(found->second, j);
                }
            }
            return pairs;
        }
        std::vector<std::u16string> keysA;
        std::vector<std::u16string> keysB;
        for (const Field& f : a) {
            keysA.push_back(valueKey(bufferA, f));
        }
        for (const Field& f : b) {
            keysB.push_back(valueKey(bufferB, f));
        }
        // The weight of a pair; 0: the two do not pair.
        const auto weight = [&](std::size_t i, std::size_t j) -> std::uint32_t {
            return !pairable(a[i], b[j]) ? 0 : keysA[i] == keysB[j] ? 2 : 1;
        };
        // best[i][j]: the weight of the heaviest run of pairs of a[i..] and b[j..].
        std::vector<std::uint32_t> best((n + 1) * (m + 1), 0);
        const auto at = [m](std::size_t i, std::size_t j) { return i * (m + 1) + j; };
        for (std::size_t i = n; i-- > 0;) {
            for (std::size_t j = m; j-- > 0;) {
                std::uint32_t w = std::max(best[at(i + 1, j)], best[at(i, j + 1)]);
                if (const std::uint32_t pair = weight(i, j); pair > 0) {
                    w = std::max(w, best[at(i + 1, j + 1)] + pair);
                }
                best[at(i, j)] = w;
            }
        }
        for (std::size_t i = 0, j = 0; i < n && j < m;) {
            if (const std::uint32_t pair = weight(i, j);
                pair > 0 && best[at(i, j)] == best[at(i + 1, j + 1)] + pair) {
                pairs.emplace_back(i++, j++);
            } else if (best[at(i + 1, j)] >= best[at(i, j + 1)]) {
                ++i;
            } else {
                ++j;
            }
        }
        return pairs;
    }

    void compareFields(const std::u16string& path, const PlacedBuffer& pa, const Descriptor& a,
                       const PlacedBuffer& pb, const Descriptor& b) {
        const auto pairs = alignFields(*pa.buffer, a.fields, *pb.buffer, b.fields);
        std::size_t i = 0;
        std::size_t j = 0;
        const auto removed = [&](std::size_t until) {
            for (; i < until; ++i) {
                const Field& f = a.fields[i];
                add(Change::Removed, Subject::Field, path, f.name, fieldSide(f, pa), {});
            }
        };
        const auto added = [&](std::size_t until) {
            for (; j < until; ++j) {
                const Field& f = b.fields[j];
                add(Change::Added, Subject::Field, path, f.name, {}, fieldSide(f, pb));
            }
        };
        for (const auto& [fi, fj] : pairs) {
            removed(fi);
            added(fj);
            const Field& fa = a.fields[fi];
            const Field& fb = b.fields[fj];
            // A derived field shows a number computed from bytes that other
            // fields show as they are (wDescriptorLength counts a HID report
            // descriptor's items): it differs where that number does.
            const bool derived = fa.derived || fb.derived;
            if (fa.shown != fb.shown ||
                (!derived && fieldBytes(*pa.buffer, fa) != fieldBytes(*pb.buffer, fb))) {
                add(Change::Changed, Subject::Field, path, fa.name, fieldSide(fa, pa),
                    fieldSide(fb, pb));
            }
            i = fi + 1;
            j = fj + 1;
        }
        removed(a.fields.size());
        added(b.fields.size());
    }

    // The bytes of the two descriptors that no field of either shows.
    void compareUnshownBytes(const std::u16string& path, const PlacedBuffer& pa,
                             const Descriptor& a, const PlacedBuffer& pb, const Descriptor& b) {
        // Plain names, not structured bindings: the comparison below captures them.
        const std::pair<std::size_t, std::size_t> heldA =
            heldRange(*pa.buffer, a.offset, extentOf(*pa.buffer, a));
        const std::pair<std::size_t, std::size_t> heldB =
            heldRange(*pb.buffer, b.offset, extentOf(*pb.buffer, b));
        const std::size_t atA = heldA.first;
        const std::size_t lengthA = heldA.second;
        const std::size_t atB = heldB.first;
        const std::size_t lengthB = heldB.second;
        const std::size_t length = std::max(lengthA, lengthB);
        std::vector<bool> shown(length, false);
        const auto cover = [&](const Descriptor& d) {
            for (const Field& f : d.fields) {
                for (std::size_t k = f.offset; k < f.offset + f.length; ++k) {
                    if (k >= d.offset && k - d.offset < length) {
                        shown[k - d.offset] = true;
                    }
                }
            }
        };
        cover(a);
        cover(b);
        const auto differs = [&](std::size_t k) {
            if (shown[k]) {
                return false;
            }
            if ((k < lengthA) != (k < lengthB)) {
                return true;
            }
            return pa.buffer->bytes[atA + k] != pb.buffer->bytes[atB + k];
        };
        for (std::size_t k = 0; k < length;) {
            if (!differs(k)) {
                ++k;
                continue;
            }
            const std::size_t begin = k;
            while (k < length && differs(k)) {
                ++k;
            }
            const std::size_t inA = std::min(k, lengthA) > begin ? std::min(k, lengthA) - begin : 0;
            const std::size_t inB = std::min(k, lengthB) > begin ? std::min(k, lengthB) - begin : 0;
            std::optional<DifferenceSide> first;
            std::optional<DifferenceSide> second;
            if (inA > 0) {
                first = bytesSide(*pa.buffer, pa.start, atA + begin, inA);
            }
            if (inB > 0) {
                second = bytesSide(*pb.buffer, pb.start, atB + begin, inB);
            }
            const Change change = inA == 0   ? Change::Added
                                  : inB == 0 ? Change::Removed
                                             : Change::Changed;
            add(change, Subject::Bytes, path, {}, std::move(first), std::move(second));
        }
    }

    // The ERROR lines only one of the two holds, each as often as it is there
    // more often.
    void compareErrors(const std::u16string& path, const std::vector<Problem>& a,
                       const PlacedBuffer& pa, const std::vector<Problem>& b,
                       const PlacedBuffer& pb) {
        const std::size_t startA = pa.start;
        const std::size_t startB = pb.start;
        std::vector<bool> matched(b.size(), false);
        for (const Problem& e : a) {
            bool found = false;
            for (std::size_t k = 0; k < b.size() && !found; ++k) {
                if (!matched[k] && errorLine(b[k].message) == errorLine(e.message)) {
                    matched[k] = true;
                    found = true;
                }
            }
            if (!found) {
                add(Change::Removed, Subject::Error, path, errorLine(e.message),
                    DifferenceSide{startA + e.offset, 0, {}, {}, pa.buffer}, {});
            }
        }
        for (std::size_t k = 0; k < b.size(); ++k) {
            if (!matched[k]) {
                add(Change::Added, Subject::Error, path, errorLine(b[k].message), {},
                    DifferenceSide{startB + b[k].offset, 0, {}, {}, pb.buffer});
            }
        }
    }

    static DifferenceSide descriptorSide(const PlacedBuffer& p, const Descriptor& d) {
        return bytesSide(*p.buffer, p.start, d.offset, extentOf(*p.buffer, d));
    }

    static std::u16string descriptorTitle(const Descriptor& d) {
        return d.known() ? d.name : u"descriptor " + hexNumber(d.type, 2);
    }

    void compareBuffers(const PlacedBuffer& pa, const PlacedBuffer& pb) {
        std::vector<std::u16string> keysA;
        std::vector<std::u16string> keysB;
        for (const PlacedDescriptor& d : pa.descriptors) {
            keysA.push_back(d.path);
        }
        for (const PlacedDescriptor& d : pb.descriptors) {
            keysB.push_back(d.path);
        }
        visitPaired(keysA, keysB, [&](std::optional<std::size_t> i, std::optional<std::size_t> j) {
            if (i && j) {
                const Descriptor& a = *pa.descriptors[*i].descriptor;
                const Descriptor& b = *pb.descriptors[*j].descriptor;
                const std::u16string& path = pb.descriptors[*j].path;
                compareFields(path, pa, a, pb, b);
                compareUnshownBytes(path, pa, a, pb, b);
                compareErrors(path, a.errors, pa, b.errors, pb);
            } else if (i) {
                const Descriptor& a = *pa.descriptors[*i].descriptor;
                add(Change::Removed, Subject::Descriptor, pa.descriptors[*i].path,
                    descriptorTitle(a), descriptorSide(pa, a), {});
            } else {
                const Descriptor& b = *pb.descriptors[*j].descriptor;
                add(Change::Added, Subject::Descriptor, pb.descriptors[*j].path, descriptorTitle(b),
                    {}, descriptorSide(pb, b));
            }
        });
        compareErrors(pb.path, pa.buffer->errors, pa, pb.buffer->errors, pb);
        compareRests(pa, pb);
    }

    // Where the walk of a buffer stopped short of its end: the bytes from its
    // first error on, which no descriptor holds; none when it walked them all.
    static std::size_t restOffset(const Buffer& buffer) {
        return buffer.errors.empty() ? buffer.bytes.size()
                                     : std::min(buffer.errors.front().offset, buffer.bytes.size());
    }

    // The bytes two walks could not split. Where only one walk stopped short,
    // its error line says so already; where both did, the same error can
    // stand before different bytes.
    void compareRests(const PlacedBuffer& pa, const PlacedBuffer& pb) {
        const Buffer& a = *pa.buffer;
        const Buffer& b = *pb.buffer;
        const std::size_t atA = restOffset(a);
        const std::size_t atB = restOffset(b);
        if (atA == a.bytes.size() || atB == b.bytes.size()) {
            return;
        }
        if (std::equal(a.bytes.begin() + static_cast<std::ptrdiff_t>(atA), a.bytes.end(),
                       b.bytes.begin() + static_cast<std::ptrdiff_t>(atB), b.bytes.end())) {
            return;
        }
        add(Change::Changed, Subject::Bytes, pb.path, {},
            bytesSide(a, pa.start, atA, a.bytes.size() - atA),
            bytesSide(b, pb.start, atB, b.bytes.size() - atB));
    }

    static std::u16string stringPath(const StringText& s) {
        return u"string " + decimal(s.index) +
               (s.index == 0 ? std::u16string(u" (languages)")
                             : u" (" + hexNumber(s.languageId, 4) + u")");
    }

    static DifferenceSide stringSide(const StringText& s) {
        if (!s.text) {
            return {0, 0, {}, u"not read"};
        }
        if (s.index != 0) {
            return {0, s.text->size(), *s.text, {}};
        }
        std::u16string languages;
        for (const char16_t id : *s.text) {
            if (!languages.empty()) {
                languages += u' ';
            }
            languages += hexNumber(id, 4);
        }
        return {0, s.text->size(), languages, {}};
    }

    void compareStrings(const std::vector<StringText>& a, const std::vector<StringText>& b) {
        std::vector<std::u16string> keysA;
        std::vector<std::u16string> keysB;
        for (const StringText& s : a) {
            keysA.push_back(stringPath(s));
        }
        for (const StringText& s : b) {
            keysB.push_back(stringPath(s));
        }
        visitPaired(keysA, keysB, [&](std::optional<std::size_t> i, std::optional<std::size_t> j) {
            if (i && j) {
                if (a[*i].text != b[*j].text) {
                    add(Change::Changed, Subject::String, keysB[*j], {}, stringSide(a[*i]),
                        stringSide(b[*j]));
                }
            } else if (i) {
                add(Change::Removed, Subject::String, keysA[*i], {}, stringSide(a[*i]), {});
            } else {
                add(Change::Added, Subject::String, keysB[*j], {}, {}, stringSide(b[*j]));
            }
        });
    }
};

std::u16string sideText(const DifferenceSide& side, bool withOffset) {
    std::u16string text = side.shown;
    if (!side.words.empty()) {
        text += (text.empty() ? u"(" : u" (") + side.words + u")";
    }
    if (withOffset) {
        text += u" at " + offsetText(side.offset);
    }
    return text;
}

std::u16string quoted(const DifferenceSide& side) {
    return side.words.empty() ? u"\"" + side.shown + u"\"" : sideText(side, false);
}

}  // namespace

std::vector<Difference> compareSets(const DescriptorSet& first, const DescriptorSet& second) {
    std::vector<Difference> differences;
    Comparison comparison{differences};
    const std::vector<PlacedBuffer> a = placeSet(first);
    const std::vector<PlacedBuffer> b = placeSet(second);
    std::vector<std::u16string> keysA;
    std::vector<std::u16string> keysB;
    for (const PlacedBuffer& p : a) {
        keysA.push_back(p.path);
    }
    for (const PlacedBuffer& p : b) {
        keysB.push_back(p.path);
    }
    visitPaired(keysA, keysB, [&](std::optional<std::size_t> i, std::optional<std::size_t> j) {
        if (i && j) {
            comparison.compareBuffers(a[*i], b[*j]);
        } else if (i) {
            const Buffer& buffer = *a[*i].buffer;
            if (buffer.bytes.empty() && !buffer.errors.empty()) {
                // A request that failed: its error says more than no bytes.
                comparison.compareErrors(a[*i].path, buffer.errors, a[*i], {}, a[*i]);
                return;
            }
            comparison.add(Change::Removed, Subject::Buffer, a[*i].path, {},
                           Comparison::bytesSide(buffer, a[*i].start, 0, buffer.bytes.size()), {});
        } else {
            const Buffer& buffer = *b[*j].buffer;
            if (buffer.bytes.empty() && !buffer.errors.empty()) {
                comparison.compareErrors(b[*j].path, {}, b[*j], buffer.errors, b[*j]);
                return;
            }
            comparison.add(Change::Added, Subject::Buffer, b[*j].path, {}, {},
                           Comparison::bytesSide(buffer, b[*j].start, 0, buffer.bytes.size()));
        }
    });
    comparison.compareStrings(first.strings, second.strings);
    return differences;
}

std::u16string differenceLine(const Difference& d) {
    std::u16string line = d.change == Change::Changed   ? u"~ "
                          : d.change == Change::Removed ? u"- "
                                                        : u"+ ";
    line += d.path;
    const DifferenceSide* only = d.first ? &*d.first : d.second ? &*d.second : nullptr;
    switch (d.subject) {
        case Subject::Field:
        case Subject::Bytes:
            line +=
                std::u16string(kPathSeparator) + (d.subject == Subject::Field ? d.name : u"bytes");
            line += u": ";
            if (d.first && d.second) {
                line += sideText(*d.first, true) + u" -> " + sideText(*d.second, true);
            } else if (only != nullptr) {
                line += sideText(*only, true);
            }
            break;
        case Subject::Descriptor: {
            // The title, unless the path ends in it already.
            const std::size_t last = d.path.rfind(kPathSeparator);
            const std::u16string_view label = std::u16string_view(d.path).substr(
                last == std::u16string::npos ? 0 : last + kPathSeparator.size());
            line += label.starts_with(d.name) ? u": " : u": " + d.name + u", ";
            if (only != nullptr) {
                line += decimal(only->length) + u" bytes at " + offsetText(only->offset);
            }
            break;
        }
        case Subject::Buffer:
            if (only != nullptr) {
                line += u": " + decimal(only->length) + u" bytes at " + offsetText(only->offset);
            }
            break;
        case Subject::Error:
            line += u": " + d.name;
            if (only != nullptr) {
                line += u" at " + offsetText(only->offset);
            }
            break;
        case Subject::String:
            line += u": ";
            if (d.first && d.second) {
                line += quoted(*d.first) + u" -> " + quoted(*d.second);
            } else if (only != nullptr) {
                line += quoted(*only);
            }
            break;
    }
    return line;
}

std::string_view changeName(Change change) {
    switch (change) {
        case Change::Changed:
            return "changed";
        case Change::Removed:
            return "removed";
        case Change::Added:
            return "added";
    }
    return "changed";
}

std::string_view subjectName(Subject subject) {
    switch (subject) {
        case Subject::Field:
            return "field";
        case Subject::Bytes:
            return "bytes";
        case Subject::Descriptor:
            return "descriptor";
        case Subject::Buffer:
            return "buffer";
        case Subject::Error:
            return "error";
        case Subject::String:
            return "string";
    }
    return "field";
}

}  // namespace kavrolen::descriptors
