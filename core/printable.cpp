// Escaping control bytes and malformed UTF-8 for printing.
#include "core/printable.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// Length of the well-formed UTF-8 character at text (2 to 4 bytes), or 0.
size_t Utf8Length(const unsigned char* text, size_t left) {
    const unsigned char lead = text[0];
    size_t length = 0;
    uint32_t code = 0;
    // C0 and C1 could only start overlong forms, and F5 upwards would pass U+10FFFF, so none of
    // them counts as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07u;
    } else {
        return 0;
    }
    // Checked before the loop, so a character cut off by the end of the text is never read past
    // it.
    if (length > left) return 0;
    for (size_t i = 1; i < length; ++i) {
        if ((text[i] & 0xC0u) != 0x80u) return 0;
        // Each following byte adds six bits: C3 A9 starts as 3 and becomes (3 << 6) | 0x29 = 0xE9.
        code = (code << 6) | (text[i] & 0x3Fu);
    }
    // Overlong forms, surrogates, beyond Unicode, and the C1 controls.
    static const uint32_t LEAST[5] = {0, 0, 0x80, 0x800, 0x10000};
    // E0 80 AF decodes to 0x2F, below the 0x800 that three bytes need, and is refused.
    if (code < LEAST[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
    if (code <= 0x9F) return 0;
    return length;
}

}  // namespace

// Takes one piece per turn, either a whole character or the escape of one byte. A backslash in the
// text is copied unchanged, so the result can't be turned back without doubt.
size_t CopyPrintable(const char* text, size_t length, char* out, size_t size) {
    if (!out || size == 0) return 0;
    size_t used = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    for (size_t i = 0; text && i < length;) {
        const unsigned char c = bytes[i];
        char escape[5] = {};
        const char* piece = nullptr;
        size_t pieceLength = 1;
        if (c >= 0x20 && c < 0x7F) {
            piece = text + i;
        } else if (c >= 0x80 && (pieceLength = Utf8Length(bytes + i, length - i)) > 0) {
            piece = text + i;
        } else {
            // Utf8Length may have left 0 here, which would stall the loop. Stepping one byte lets
            // the bytes after a bad lead be judged afresh.
            pieceLength = 1;
            if (c == '\n') {
                std::memcpy(escape, "\\n", 3);
            } else if (c == '\r') {
                std::memcpy(escape, "\\r", 3);
            } else if (c == '\t') {
                std::memcpy(escape, "\\t", 3);
            } else {
                std::snprintf(escape, sizeof escape, "\\x%02x", c);
            }
            piece = escape;
        }
        const size_t shown = piece == escape ? std::strlen(escape) : pieceLength;
        // The >= keeps a byte for the NUL: with size 5 and 2 used, a four-byte escape stops the
        // copy whole.
        if (used + shown >= size) break;
        std::memcpy(out + used, piece, shown);
        used += shown;
        i += pieceLength;
    }
    out[used] = '\0';
    return used;
}
