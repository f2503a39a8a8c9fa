// Text that came from outside (names a producer sent, names of files) made
// safe to show on a terminal: a control byte in it could move the cursor,
// rewrite what was printed before or forge a line of its own.
#pragma once

#include <cstddef>

// Copies length bytes of text into out (size bytes, always terminated,
// cut short rather than split an escape). Line feed, carriage return and
// tab become \n, \r and \t; every other control byte (0x00-0x1F, 0x7F), a
// C1 control written in UTF-8 (U+0080-U+009F) and every byte that is not
// part of a well-formed UTF-8 character become \xNN. Other text, UTF-8
// included, is copied as it is. Answers the bytes written before the NUL.
size_t CopyPrintable(const char* text, size_t length, char* out, size_t size);

// Room for any text of length bytes with every byte escaped, and the NUL.
constexpr size_t PrintableSize(size_t length) { return length * 4 + 1; }
