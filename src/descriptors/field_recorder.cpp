// SPDX-License-Identifier: Apache-2.0
#include "descriptors/field_recorder.h"

#include <algorithm>

namespace kavrolen::descriptors {
namespace {

// Turns the text printed for USB descriptors, together with marks tying text positions to bytes,
// into buffers, descriptors and fields of model_. Begin and end calls must pair up like a stack: a
// buffer is opened first, descriptors open and close inside it, and nested ones close before their
// parent. The real work waits for endDescriptor, which walks the finished block line by line and
// matches rows to marks by exact text position. Text positions are absolute, while field offsets
// count from the start of the open buffer.
constexpr std::u16string_view kValueHeading = u"Value\tValuename";
constexpr std::u16string_view kHexDumpTitle = u"Hex dump: ";
// Between a row's name and its words.
constexpr std::u16string_view kWordsGap = u"   ";

std::u16string_view trimmed(std::u16string_view text) {
    while (!text.empty() && text.front() == u' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == u' ') {
        text.remove_suffix(1);
    }
    return text;
}

// Trimmed first, so an indented error line counts too.
bool isErrorLine(std::u16string_view line) {
    return trimmed(line).starts_with(u"ERROR");
}

// One line of a block: [begin, end) without its line break, and where the
// next line begins.
struct Line {
    std::size_t begin;
    std::size_t end;
    std::size_t next;
};

// A last line without a break ends at the text's end, and next equals end there, so a caller
// looping on next still finishes.
Line lineAt(std::u16string_view text, std::size_t at) {
    const std::size_t stop = text.find(u"\r\n", at);
    if (stop == std::u16string_view::npos) {
        return {at, text.size(), text.size()};
    }
    return {at, stop, stop + 2};
}

// The name of a row, as readRow takes it.
std::u16string_view rowName(std::u16string_view row) {
    // With no tab, find gives npos and npos + 1 wraps to 0, so the whole row is searched for the
    // name.
    std::u16string_view rest = row.substr(row.find(u'\t') + 1);
    while (!rest.empty() && rest.front() == u' ') {
        rest.remove_prefix(1);
    }
    return trimmed(rest.substr(0, rest.find(kWordsGap)));
}

// The name, depth and words of a row: "0x07\t  Usage Page   (Keyboard/Keypad)".
void readRow(std::u16string_view row, Field& field) {
    const std::size_t tab = row.find(u'\t');
    field.shown = std::u16string(row.substr(0, tab));
    field.shown = std::u16string(trimmed(field.shown));
    std::u16string_view rest = row.substr(tab + 1);
    std::size_t indent = 0;
    while (indent < rest.size() && rest[indent] == u' ') {
        ++indent;
    }
    // Two spaces make one level: the two before "Usage Page" give depth 1, and an odd space is
    // rounded away.
    field.depth = static_cast<std::uint32_t>(indent / 2);
    rest.remove_prefix(indent);
    const std::size_t gap = rest.find(kWordsGap);
    field.name = std::u16string(trimmed(rest.substr(0, gap)));
    if (gap == std::u16string_view::npos) {
        return;
    }
    std::u16string_view words = trimmed(rest.substr(gap));
    // "(words)" as one pair of parentheses loses them; anything else stays as shown.
    if (words.size() >= 2 && words.front() == u'(' && words.find(u')') == words.size() - 1) {
        words = words.substr(1, words.size() - 2);
    }
    field.text = std::u16string(words);
}

}  // namespace

// The address just past the last byte is accepted, so in a buffer of 18 bytes offset 18 is valid
// and 19 is not. Callers must therefore clamp before reading bytes.
std::optional<std::size_t> FieldRecorder::offsetOf(const OpenBuffer& buffer,
                                                   const std::uint8_t* data) const {
    // Compared as addresses: a view of other bytes (a copy, a literal) is no field.
    const auto address = reinterpret_cast<std::uintptr_t>(data);
    const auto base = reinterpret_cast<std::uintptr_t>(buffer.data);
    if (buffer.data == nullptr || address < base || address - base > buffer.size) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(address - base);
}

void FieldRecorder::beginBuffer(BufferKind kind, std::size_t index, const std::uint8_t* data,
                                std::size_t size) {
    Buffer buffer;
    buffer.kind = kind;
    buffer.index = index;
    if (data != nullptr) {
        buffer.bytes.assign(data, data + size);
    }
    model_.buffers.push_back(std::move(buffer));
    // Holds an index, since a later push_back may move the buffers. The caller's pointer is kept
    // beside the copied bytes because marks are matched by address, which the copy doesn't share.
    openBuffers_.push_back({model_.buffers.size() - 1, data, size});
}

void FieldRecorder::endBuffer() {
    if (!openBuffers_.empty()) {
        openBuffers_.pop_back();
    }
}

// Offset falls back to 0 when data lies outside the buffer. Outside HID reports, length and type
// come from the first two bytes, 12 01 giving length 18 and type 1; each is read only if it is
// inside the buffer.
void FieldRecorder::beginDescriptor(const std::uint8_t* data, std::size_t textPos) {
    if (openBuffers_.empty()) {
        return;
    }
    const OpenBuffer& open = openBuffers_.back();
    Buffer& buffer = model_.buffers[open.index];
    Descriptor descriptor;
    descriptor.offset = offsetOf(open, data).value_or(0);
    if (buffer.kind == BufferKind::HidReport) {
        // A report descriptor is items from its first byte to its last.
        descriptor.length = buffer.bytes.size() - std::min(descriptor.offset, buffer.bytes.size());
    } else if (descriptor.offset < buffer.bytes.size()) {
        descriptor.length = buffer.bytes[descriptor.offset];
    }
    if (descriptor.offset + 1 < buffer.bytes.size()) {
        descriptor.type = buffer.bytes[descriptor.offset + 1];
    }
    descriptor.textBegin = textPos;
    buffer.descriptors.push_back(std::move(descriptor));
    // The current size of marks_ is where this block's marks start; endDescriptor sorts and erases
    // from there on.
    openDescriptors_.push_back(
        {open.index, buffer.descriptors.size() - 1, marks_.size(), std::nullopt, false, {}});
}

// One offset is held per open descriptor, so a later call replaces an earlier one, and an address
// outside the buffer clears it.
void FieldRecorder::problemAt(const std::uint8_t* data) {
    if (openDescriptors_.empty() || openBuffers_.empty()) {
        return;
    }
    openDescriptors_.back().problemOffset = offsetOf(openBuffers_.back(), data);
}

void FieldRecorder::markUnknown() {
    if (!openDescriptors_.empty()) {
        openDescriptors_.back().unknown = true;
    }
}

// Recorded on the buffer and not on a descriptor; an address outside the buffer is reported at the
// buffer's end.
void FieldRecorder::walkError(std::u16string_view message, const std::uint8_t* data) {
    if (openBuffers_.empty()) {
        return;
    }
    const OpenBuffer& open = openBuffers_.back();
    model_.buffers[open.index].errors.push_back(
        {std::u16string(trimmed(message)), offsetOf(open, data).value_or(open.size)});
}

// Here text is a slice whose first character has absolute position textOrigin, and textPos is the
// absolute end of the block. With textOrigin 100, a line at 20 in the slice begins at 120, the
// figure marks are compared with.
void FieldRecorder::endDescriptor(std::u16string_view text, std::size_t textOrigin,
                                  std::size_t textPos) {
    if (openDescriptors_.empty()) {
        return;
    }
    OpenDescriptor open = std::move(openDescriptors_.back());
    openDescriptors_.pop_back();
    Buffer& buffer = model_.buffers[open.buffer];
    Descriptor& descriptor = buffer.descriptors[open.descriptor];
    descriptor.textEnd = textPos;
    if (!openDescriptors_.empty()) {
        // The parent skips this range when it is read, so a child's rows aren't taken as its own.
        openDescriptors_.back().nested.emplace_back(descriptor.textBegin, textPos);
    }

    // The marks of this block, in the order of their rows.
    const auto firstMark = marks_.begin() + static_cast<std::ptrdiff_t>(open.firstMark);
    // Rows are visited in text order with a single forward pass over the marks, which needs them
    // sorted. Stable, so marks of one row stay in the order they were recorded.
    std::stable_sort(firstMark, marks_.end(),
                     [](const Mark& a, const Mark& b) { return a.textPos < b.textPos; });
    auto nextMark = firstMark;
    const OpenBuffer* openBuffer = nullptr;
    // Stays null if the buffer was closed before its descriptor; marked rows then have no address
    // to compare with and go to unmarkedRows.
    for (const OpenBuffer& b : openBuffers_) {
        if (b.index == open.buffer) {
            openBuffer = &b;
        }
    }

    const std::size_t from = descriptor.textBegin >= textOrigin ? descriptor.textBegin : textOrigin;
    const std::size_t to = std::min(textPos, textOrigin + text.size());
    Field* current = nullptr;
    bool first = true;
    bool inDump = false;
    auto nested = open.nested.begin();
    for (std::size_t at = from; at < to;) {
        if (nested != open.nested.end() && at >= nested->first) {
            // Jumps to the child's end, never backwards: with a child at 120 to 180, reaching 120
            // continues at 180. Clearing current keeps text after the child from extending a row
            // before it.
            at = std::max(at, nested->second);
            ++nested;
            current = nullptr;
            continue;
        }
        const Line line = lineAt(text, at - textOrigin);
        const std::size_t begin = line.begin + textOrigin;
        const std::size_t next = line.next + textOrigin;
        const std::u16string_view content = text.substr(line.begin, line.end - line.begin);
        at = next;
        if (first && !isErrorLine(content)) {
            first = false;
            std::u16string_view title = trimmed(content);
            if (title.ends_with(u':')) {
                title.remove_suffix(1);
            }
            if (!open.unknown) {
                descriptor.name = std::u16string(title);
            }
            // An empty field name asks about the descriptor as a whole. Leaving the loop here
            // still reaches the erase below, so its marks don't leak into the parent.
            if (keep_ != nullptr && !keep_(descriptor.name, {})) {
                break;  // none of its fields is wanted: the name alone
            }
            continue;
        }
        if (inDump) {
            // Dump lines have no tab; a line with one is a row again and falls through to the
            // checks below.
            if (content.starts_with(u"0x") && content.find(u'\t') == std::u16string_view::npos) {
                descriptor.dumpEnd = next;
                continue;
            }
            inDump = false;
        }
        // Compared untrimmed, so the trailing space of the title counts.
        if (content == kHexDumpTitle) {
            descriptor.dumpBegin = begin;
            descriptor.dumpEnd = next;
            inDump = true;
            current = nullptr;
            continue;
        }
        if (content.empty() || content == kValueHeading || content.starts_with(u"---")) {
            current = nullptr;
            continue;
        }
        if (isErrorLine(content)) {
            first = false;  // a block that opens with its error has no title
            // Every error line of the block gets the same offset, the one from problemAt or else
            // the descriptor's start.
            descriptor.errors.push_back(
                {std::u16string(trimmed(content)), open.problemOffset.value_or(descriptor.offset)});
            current = nullptr;
            continue;
        }
        while (nextMark != marks_.end() && nextMark->textPos < begin) {
            ++nextMark;  // a mark whose row never came
        }
        // A row has a tab after its value; an indented line is a row only when
        // marked (the byte groups of a feature unit's channels).
        const bool marked = nextMark != marks_.end() && nextMark->textPos == begin;
        const bool row =
            (content.front() != u' ' || marked) && content.find(u'\t') != std::u16string_view::npos;
        if (!row) {
            // A line that explains the row above it.
            if (current != nullptr) {
                current->labelEnd = next;
            }
            continue;
        }
        if (keep_ != nullptr) {
            // With a filter set, an unmarked row is dropped instead of being listed in
            // unmarkedRows. The row's marks are stepped over, and current is cleared so its
            // explaining lines don't attach to an earlier field.
            if (!marked || !keep_(descriptor.name, rowName(content))) {
                while (nextMark != marks_.end() && nextMark->textPos == begin) {
                    ++nextMark;
                }
                current = nullptr;
                continue;
            }
        }
        if (!marked || openBuffer == nullptr) {
            descriptor.unmarkedRows.emplace_back(begin, next);
            current = nullptr;
            continue;
        }
        // SIZE_MAX means no mark has given an offset yet. Several marks on a row merge into one
        // span: 4 with length 1 and 6 with length 2 give 4 to 8, byte 5 included.
        std::size_t low = SIZE_MAX;
        std::size_t high = 0;
        bool derived = false;
        bool stringIndex = false;
        for (; nextMark != marks_.end() && nextMark->textPos == begin; ++nextMark) {
            derived = derived || nextMark->derived;
            stringIndex = stringIndex || nextMark->stringIndex;
            const std::optional<std::size_t> offset = offsetOf(*openBuffer, nextMark->data);
            if (offset) {
                low = std::min(low, *offset);
                high = std::max(high, *offset + nextMark->length);
            }
        }
        if (low == SIZE_MAX) {
            descriptor.unmarkedRows.emplace_back(begin, next);
            current = nullptr;
            continue;
        }
        Field field;
        field.offset = low;
        // Both ends are clamped to the bytes present: a span of 16 to 20 in an 18-byte buffer gets
        // length 2, and one wholly past the end gets 0.
        field.length = std::min(high, buffer.bytes.size()) - std::min(low, buffer.bytes.size());
        field.wide = field.length > 8;
        field.derived = derived;
        field.stringIndex = stringIndex;
        field.value = field.wide ? 0 : littleEndianValue(buffer.bytes, field.offset, field.length);
        readRow(content, field);
        field.labelBegin = begin;
        field.labelEnd = next;
        descriptor.fields.push_back(std::move(field));
        // The next push_back may move the fields, but current is set again right after each one,
        // so it doesn't dangle.
        current = &descriptor.fields.back();
    }
    // Leaves marks_ as long as it was when this descriptor began, so the parent finds just its own
    // marks.
    marks_.erase(firstMark, marks_.end());
}

}  // namespace kavrolen::descriptors
