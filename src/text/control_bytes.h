#pragma once

#include <string_view>

namespace folian::text {

// A control byte: 00h to 1Fh and 7Fh. Sent to a printer one can act on it (a form feed, an
// escape sequence, a line feed); every other byte, 80h to FFh included, is a glyph.
bool isControlByte(char byte);

// Whether any byte of `bytes` is a control byte.
bool holdsControlByte(std::string_view bytes);

}  // namespace folian::text
