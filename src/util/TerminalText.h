#pragma once

#include <string>
#include <string_view>

// Names that come from a printer may hold any byte. These keep such a name
// from steering a terminal or breaking a line-based output.

// For text a person reads on a terminal, in the manner of `ls -b`: a
// backslash becomes "\\", the usual control characters their C escapes
// ("\a", "\b", "\t", "\n", "\v", "\f", "\r"), every other control
// character (C0, DEL, the C1 controls U+0080..U+009F) and every byte that
// is not part of valid UTF-8 three octal digits ("\033"). Printable UTF-8
// stays as it is.
std::string EscapeForTerminal(std::string_view text);

// For a field of tab-separated output that programs read: TAB, LF, CR and
// the backslash become "\t", "\n", "\r" and "\\"; every other byte stays, so
// the field is exact once these four are undone.
std::string EscapeForTabSeparated(std::string_view text);
