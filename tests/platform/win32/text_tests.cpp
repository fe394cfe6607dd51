// Code pages of the Windows layer: MultiByteToWideChar and WideCharToMultiByte
// over iconv, and the text the layer hands to the toolkit.
#include "platform/win32/kernel.h"
#include "platform/win32/text.h"
#include "platform/win32/text_internal.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Spells a text out for failure messages, where characters that look alike or do not print could
// not be told apart: the Cyrillic capital Pe becomes "U+041F ".
std::string CodePoints(const std::wstring& wide)
{
    std::string out;
    for (wchar_t c : wide) {
        // Room for the longest case: "U+", eight digits, a blank and the closing zero are 12.
        char hex[12];
        std::snprintf(hex, sizeof hex, "U+%04X ", static_cast<unsigned>(c));
        out += hex;
    }
    return out;
}

// Converts in the two steps the function is made for, first asking for the size and then filling a
// text of that size; both calls must agree. The length is passed along, so zero bytes inside
// UTF-16 input count. The bytes must not be empty, as a length of 0 is refused.
std::wstring ToWide(UINT codePage, const std::string& bytes, DWORD flags = 0)
{
    const int size = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    const int written =
        MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), wide.data(), size);
    EXPECT_EQ(written, size);
    return wide;
}

// Expected characters from the code charts of each standard.
struct DecodeCase {
    const char* name;
    UINT codePage;
    std::string bytes;
    std::wstring expected;
};

// Some literals are split because a hex escape takes every hex digit after it: "\xFFb" would be
// one character. The UTF-16 cases give their length, since their first byte is zero and would end
// the string. What cannot be decoded becomes U+FFFD, once for a whole cut sequence such as E2 82.
const DecodeCase DecodeCases[] = {
    {"ASCII in UTF-8", CP_UTF8, "BBC One", L"BBC One"},
    {"UTF-8", CP_UTF8, "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC", L"\u00E9t\u00E9 \u20AC"},
    {"UTF-8 as the ANSI code page", CP_ACP, "\xD0\x9F", L"\u041F"},
    {"invalid UTF-8 byte", CP_UTF8,
     "a\xFF"
     "b",
     L"a\uFFFDb"},
    {"UTF-8 cut in a sequence", CP_UTF8, "a\xE2\x82", L"a\uFFFD"},
    {"Windows-1252 euro and quotes", 1252, "\x80 \x93x\x94", L"\u20AC \u201Cx\u201D"},
    {"Windows-1252 hole", 1252, "\x81", L"\uFFFD"},
    {"ISO 6937 diacritic before its letter", 20269,
     "Caf\xC2"
     "e",
     L"Caf\u00E9"},
    {"ISO 6937 control code", 20269,
     "a\x8A"
     "b",
     L"a\u008Ab"},
    {"ISO 8859-5 Cyrillic", 28595, "\xBF\xD5\xE0\xD2\xEB\xD9", L"\u041F\u0435\u0440\u0432\u044B\u0439"},
    {"ISO 8859-7 Greek", 28597, "\xE1\xE2\xE3", L"\u03B1\u03B2\u03B3"},
    {"ISO 8859-9 Turkish", 28599, "\xDE\xFD", L"\u015E\u0131"},
    {"ISO 8859-15 euro", 28605, "\xA4", L"\u20AC"},
    {"UTF-16 big-endian", 1201,
     std::string("\x00"
                 "A\x04\x1F",
                 4),
     L"A\u041F"},
    {"UTF-16 big-endian with an odd byte", 1201,
     std::string("\x00"
                 "A\x04",
                 3),
     L"A\uFFFD"},
    {"GB2312 in GBK", 936, "\xC4\xE3\xBA\xC3", L"\u4F60\u597D"},
    {"GB2312", 20936, "\xD6\xD0\xCE\xC4", L"\u4E2D\u6587"},
    {"Big5", 950, "\xA4\xA4\xA4\xE5", L"\u4E2D\u6587"},
};

TEST(CodePages, MultiByteToWideCharReadsEachCodePage)
{
    for (const DecodeCase& c : DecodeCases) {
        SCOPED_TRACE(c.name);
        const std::wstring wide = ToWide(c.codePage, c.bytes);
        EXPECT_EQ(wide, c.expected) << CodePoints(wide) << "instead of " << CodePoints(c.expected);
    }
}

TEST(CodePages, MultiByteToWideCharFailsAsWindowsDoes)
{
    wchar_t wide[8] = {};
    // Cleared first, so that the error read below must come from the call.
    SetLastError(0);
    // Without the flag the byte FF would become U+FFFD; with it the whole conversion fails.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, wide, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    // Six characters do not fit into three: the call returns 0 and not the number that would fit.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcdef", 6, wide, 3), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", 1, wide, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a", 0, wide, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // -1: up to the zero byte, which is converted too.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, wide, 8), 3);
    EXPECT_EQ(std::wstring(wide), L"ab");
    EXPECT_EQ(GetACP(), CP_UTF8);
}

TEST(CodePages, WideCharToMultiByteWritesUtf8AndSubstitutesElsewhere)
{
    // One character each of two, three and three bytes in UTF-8: 8 bytes, and 9 with the closing
    // zero that a length of -1 includes.
    const std::wstring wide = L"\u00E9\u20AC\u4E2D";
    char bytes[16] = {};
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, bytes, sizeof bytes, nullptr, nullptr), 9);
    EXPECT_EQ(std::string(bytes), "\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD");

    BOOL usedDefault = FALSE;
    // Latin-1 has the first character only, so the other two become "?" and usedDefault is set.
    // With a length of 3 no closing zero is written.
    ASSERT_EQ(WideCharToMultiByte(28591, 0, wide.c_str(), 3, bytes, sizeof bytes, nullptr, &usedDefault), 3);
    EXPECT_EQ(std::string(bytes, 3), "\xE9??");
    EXPECT_TRUE(usedDefault);
    // Windows-1252 has the euro sign at 0x80, so only the last character is replaced, this time by
    // the caller's "#".
    ASSERT_EQ(WideCharToMultiByte(1252, 0, wide.c_str(), 3, bytes, sizeof bytes, "#", &usedDefault), 3);
    EXPECT_EQ(std::string(bytes, 3), "\xE9\x80#");

    // Half of a surrogate pair is no character. It is written as U+FFFD, which takes three bytes:
    // 1 + 3 = 4.
    const wchar_t surrogate[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, surrogate, 2, bytes, sizeof bytes, nullptr, nullptr), 4);
    EXPECT_EQ(std::string(bytes, 4), "a\xEF\xBF\xBD");
    SetLastError(0);
    // UTF-8 can write every character, so Windows accepts no default character for it, and neither
    // does the layer.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), 3, bytes, sizeof bytes, "?", nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The text is judged as a whole: if it is valid UTF-8 it passes unchanged, otherwise its bytes are
// read as Windows-1252. So E9 alone becomes C3 A9, while C3 A9 stays. Control bytes such as 05 are
// valid UTF-8 and are kept.
TEST(ToolkitText, Utf8StaysAndOtherBytesAreReadAsWindows1252)
{
    const struct {
        const char* name;
        std::string ansi;
        std::string shown;
    } cases[] = {
        {"ASCII", "Connecting . . .", "Connecting . . ."},
        {"UTF-8", "Caf\xC3\xA9 \xE4\xB8\xAD", "Caf\xC3\xA9 \xE4\xB8\xAD"},
        {"Latin-1 byte", "Caf\xE9", "Caf\xC3\xA9"},
        {"Windows-1252 euro", "5 \x80", "5 \xE2\x82\xAC"},
        {"Windows-1252 hole", "a\x8D", "a\xEF\xBF\xBD"},
        {"a DVB table selector",
         "\x05"
         "Rai 1",
         "\x05"
         "Rai 1"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both forms must agree: the one that reads up to the closing zero and the one that is
        // given a length.
        EXPECT_EQ(ToolkitText(c.ansi.c_str()), c.shown);
        EXPECT_EQ(ToolkitText(c.ansi.data(), static_cast<int>(c.ansi.size())), c.shown);
    }
    // A null pointer counts as empty text.
    EXPECT_EQ(ToolkitText(nullptr), "");
}

}  // namespace
