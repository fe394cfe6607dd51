#include "state/service_name.h"

#include "platform/win32/text.h"
#include "state/service_information.h"

#include <algorithm>
#include <string_view>

namespace {

// Code pages of the character tables.
constexpr UINT Iso6937 = 20269;
constexpr UINT Iso8859Base = 28590;  // + n: ISO/IEC 8859-n
constexpr UINT Ucs2BigEndian = 1201;
constexpr UINT Korean = 949;
constexpr UINT Gb2312 = 936;

constexpr unsigned char DynamicIso8859Selector = 0x10;
constexpr unsigned char EncodingTypeIdSelector = 0x1F;

struct CharacterTable {
    UINT codePage;
    std::size_t selectorBytes;
};

// The table the name's first bytes select. A reserved selector is passed
// over and the text read in the default table.
CharacterTable SelectCharacterTable(const unsigned char* bytes, std::size_t length)
{
    const unsigned char first = bytes[0];
    if (first >= 0x20)
        return {Iso6937, 0};
    if (first >= 0x01 && first <= 0x0B)
        return {Iso8859Base + 4 + first, 1};
    switch (first) {
    case DynamicIso8859Selector:
        if (length < 3)
            return {Iso6937, length};
        return {Iso8859Base + (bytes[1] << 8 | bytes[2]), 3};
    // 0x14 is the Big5 subset of ISO/IEC 10646: sent as 2-byte characters
    // like 0x11, not as Big5 bytes.
    case 0x11:
    case 0x14:
        return {Ucs2BigEndian, 1};
    case 0x12:
        return {Korean, 1};
    case 0x13:
        return {Gb2312, 1};
    case 0x15:
        return {CP_UTF8, 1};
    case EncodingTypeIdSelector:
        return {Iso6937, std::min<std::size_t>(2, length)};
    default:
        return {Iso6937, 1};
    }
}

std::wstring ToWide(UINT codePage, const char* text, std::size_t length)
{
    const int count = static_cast<int>(length);
    const int size = MultiByteToWideChar(codePage, 0, text, count, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(size, 0)), L'\0');
    if (size > 0)
        MultiByteToWideChar(codePage, 0, text, count, wide.data(), size);
    return wide;
}

// Control codes of the tables: C0, the single-byte tables' 0x80-0x9F and the
// two-byte tables' 0xE080-0xE09F; 0x8A (and 0xE08A) is the line break.
std::wstring DropControlCodes(const std::wstring& wide)
{
    std::wstring shown;
    for (wchar_t c : wide) {
        const wchar_t low = c >= 0xE080 && c <= 0xE09F ? c - 0xE000 : c;
        if (low == 0x8A)
            shown += L' ';
        else if (!(low < 0x20 || (low >= 0x7F && low <= 0x9F)))
            shown += c;
    }
    return shown;
}

std::string ToUtf8(const std::wstring& wide)
{
    if (wide.empty())
        return {};
    const int count = static_cast<int>(wide.size());
    const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(size, 0)), '\0');
    if (size > 0)
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), count, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

}  // namespace

std::string DecodeServiceName(const char* bytes, std::size_t length)
{
    if (length == 0)
        return {};
    const CharacterTable table = SelectCharacterTable(reinterpret_cast<const unsigned char*>(bytes), length);
    const char* text = bytes + table.selectorBytes;
    std::size_t textLength = length - table.selectorBytes;
    // A name cut short by the record's room ends on a whole UCS-2 character.
    if (table.codePage == Ucs2BigEndian)
        textLength &= ~std::size_t{1};
    if (textLength == 0)
        return {};
    std::wstring wide = ToWide(table.codePage, text, textLength);
    // A table this platform does not know: the bytes in the default table.
    if (wide.empty())
        wide = ToWide(Iso6937, text, textLength);
    return ToUtf8(DropControlCodes(wide));
}

std::string ProgramDisplayName(const ProgramEntry& entry, int entryIndex, const std::vector<std::string>& names)
{
    if (entry.nameLength == 0)
        return "Program " + std::to_string(entry.programNumber);
    std::string_view name(entry.name, std::min<std::size_t>(entry.nameLength, ProgramNameMaxLength));
    // The whole name of another table's record never shows.
    if (entryIndex >= 0 && static_cast<std::size_t>(entryIndex) < names.size() && names[entryIndex].starts_with(name))
        name = names[entryIndex];
    const std::string shown = DecodeServiceName(name.data(), name.size());
    return shown.empty() ? "Unknown" : shown;
}
