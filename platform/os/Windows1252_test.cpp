#include "platform/os/Windows1252.h"

#include <gtest/gtest.h>

namespace platform::os {
namespace {

TEST(Windows1252, ConvertsEachCharacterToOneByte) {
    struct Case {
        const char* utf8;
        std::string bytes;
    };
    const Case cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"Größe", "Gr\xF6\xDF"
                  "e"},
        {"Ausführungsplanung á í", "Ausf\xFChrungsplanung \xE1 \xED"},
        {"€ – „quoted“ ™ Ÿ", "\x80 \x96 \x84quoted\x93 \x99 \x9F"},
        {"日本", "??"},          // three-byte characters the code page lacks
        {"a😀b", "a?b"},          // four-byte character
        {"x\xC3", "x?"},         // cut-off sequence
        {"\xE2\x82", "??"},      // cut-off three-byte sequence
        {"\xC0\xAF", "??"},      // overlong encoding
        {"\xED\xA0\x80", "???"}, // surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf8ToWindows1252(c.utf8), c.bytes) << c.utf8;
}

// Four-byte characters of every lead byte (F0 to F4): each is one character the code page lacks, one
// "?", and its code point comes back as the same four bytes. The plan's journal writes such a
// character as its code point and reads it back by these two (a tag character, a variation selector,
// a private-use one must not leave the journal damaged).
TEST(Windows1252, FourByteCharactersOfEveryLeadByteAreOneCharacter) {
    const struct {
        uint32_t cp;
        std::string utf8;
    } cases[] = {
        {0x10000, "\xF0\x90\x80\x80"},  {0x1F600, "\xF0\x9F\x98\x80"}, {0x40000, "\xF1\x80\x80\x80"},
        {0x7FFFF, "\xF1\xBF\xBF\xBF"},  {0x80000, "\xF2\x80\x80\x80"}, {0xE0067, "\xF3\xA0\x81\xA7"},
        {0xE0100, "\xF3\xA0\x84\x80"},  {0xF0000, "\xF3\xB0\x80\x80"}, {0x100000, "\xF4\x80\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cp);
        EXPECT_EQ(Utf8Of(c.cp), c.utf8);
        EXPECT_EQ(Utf8ToWindows1252("a" + c.utf8 + "b"), "a?b");
        EXPECT_EQ(Utf8ToWindows1252(c.utf8 + c.utf8), "??");
    }
    // Past the last code point, or a lead byte no character has: each byte is one "?".
    EXPECT_EQ(Utf8ToWindows1252("\xF4\x90\x80\x80"), "????");
    EXPECT_EQ(Utf8ToWindows1252("\xF5\x80\x80\x80"), "????");
    EXPECT_EQ(Utf8ToWindows1252("\xF0\x8F\xBF\xBF"), "????"); // overlong
}

TEST(Windows1252, EveryByteSurvivesARoundTrip) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::string utf8 = Windows1252ToUtf8(all);
    EXPECT_EQ(Utf8ToWindows1252(utf8), all);
    EXPECT_EQ(Windows1252ToUtf8("\x80\xF6\xDF"), "€öß");
}

// Control characters as the journal, the log and the boxes show them; with the line ends kept only a CR
// directly followed by a LF stays, a lone one is escaped.
TEST(Windows1252, ControlCharactersAreEscapedAndOnlyCrLfIsKept) {
    struct Case {
        std::string text, escaped, keptLineEnds;
    } cases[] = {
        {"a\tb", "a\\tb", "a\\tb"},
        {"a\nb", "a\\nb", "a\\nb"},
        {"a\rb", "a\\rb", "a\\rb"},
        {"a\r\nb", "a\\r\\nb", "a\r\nb"},
        {"a\n\rb", "a\\n\\rb", "a\\n\\rb"},
        {"a\r", "a\\r", "a\\r"},
        {std::string("\0", 1), "\\u{0}", "\\u{0}"},
        {"\x1B[31m", "\\u{1B}[31m", "\\u{1B}[31m"},
        {"\x07\x1F\x7F", "\\u{7}\\u{1F}\\u{7F}", "\\u{7}\\u{1F}\\u{7F}"},
        {"\xC2\x80\xC2\x9F", "\\u{80}\\u{9F}", "\\u{80}\\u{9F}"},
        // Printable text, a backslash and the characters just past the control ranges stay as they are.
        {" ~\\\xC2\xA0\xC3\xBC\xE2\x82\xAC\xF0\x9F\x8C\x89", " ~\\\xC2\xA0\xC3\xBC\xE2\x82\xAC\xF0\x9F\x8C\x89",
         " ~\\\xC2\xA0\xC3\xBC\xE2\x82\xAC\xF0\x9F\x8C\x89"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EscapeControlCharacters(c.text, false), c.escaped);
        EXPECT_EQ(EscapeControlCharacters(c.text, true), c.keptLineEnds);
    }
}

} // namespace
} // namespace platform::os
