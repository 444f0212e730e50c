#pragma once
// The system's ANSI code page. Text is UTF-8 inside the program and Windows-1252 in every file the
// system writes or reads byte by byte (log, side files, update file).
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::os {

// UTF-8 to Windows-1252, one byte per character; characters the code page lacks, and bytes that are
// not valid UTF-8, become "?".
std::string Utf8ToWindows1252(std::string_view utf8);

// Windows-1252 to UTF-8. The five bytes the code page leaves undefined map to the control characters
// of the same number, so every byte survives a round trip.
std::string Windows1252ToUtf8(std::string_view bytes);

// One Unicode code point as UTF-8 (one to four bytes).
std::string Utf8Of(uint32_t cp);

// How a control character is shown in the journal, the log and a message box, where it would otherwise
// end a line, forge one, or steer a terminal: tab, line feed and carriage return as "\t", "\n" and "\r",
// any other (C0, DEL, the C1 range) as "\u{hex}" with its code point.
std::string EscapedControlCharacter(uint32_t cp);
// Whether `cp` is such a control character.
bool IsControlCharacter(uint32_t cp);

// `text` (UTF-8) with every control character escaped as above. With `keepLineEnds` a carriage return
// directly followed by a line feed stays as it is: the system's own texts break their lines so.
std::string EscapeControlCharacters(std::string_view text, bool keepLineEnds);

} // namespace platform::os
