/*
 * Converts text between code pages and wide characters by running iconv over the input in chunks
 * and collecting the result in a string. Both public conversions follow the same path: check the
 * arguments, open a Converter for the call, convert the whole input, then let Deliver copy the
 * result or report its size. They differ mainly in what they append where the input cannot be
 * converted. ToolkitText builds on the two, going through wide text to turn Windows-1252 bytes
 * into UTF-8. No state is kept between calls except the last error set on failure.
 */
#include "platform/win32/text.h"

#include "platform/win32/kernel.h"
#include "platform/win32/text_internal.h"

#include <glib.h>
#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

constexpr UINT Windows1252 = 1252;
constexpr WCHAR ReplacementCharacter = 0xFFFD;

// The iconv name of a code page, or null for one the layer does not know.
const char* IconvName(UINT codePage)
{
    // Indexed by codePage - 28591, so 28592 gives entry 1, ISO-8859-2. The null at index 11
    // (28602) holds the place of part 12, which does not exist, and makes that page unknown like
    // any other unlisted number.
    static const char* const Iso8859[] = {"ISO-8859-1",  "ISO-8859-2",  "ISO-8859-3",  "ISO-8859-4",
                                          "ISO-8859-5",  "ISO-8859-6",  "ISO-8859-7",  "ISO-8859-8",
                                          "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11", nullptr,
                                          "ISO-8859-13", "ISO-8859-14", "ISO-8859-15", "ISO-8859-16"};
    if (codePage >= 28591 && codePage <= 28606)
        return Iso8859[codePage - 28591];
    switch (codePage) {
    case CP_ACP:
    case CP_UTF8:
        return "UTF-8";
    case Windows1252:
        return "WINDOWS-1252";
    case 20269:
        return "ISO_6937";
    case 1200:
        return "UTF-16LE";
    case 1201:
        return "UTF-16BE";
    case 936:
        return "GBK";
    case 20936:
        return "GB2312";
    case 949:
        return "CP949";
    case 950:
        return "BIG5";
    default:
        return nullptr;
    }
}

// One iconv conversion descriptor, closed with its owner.
class Converter {
public:
    Converter(const char* to, const char* from)
        : cd_(iconv_open(to, from))
    { }
    ~Converter()
    {
        if (ok())
            iconv_close(cd_);
    }
    // A copy would close the same descriptor a second time.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts all of in, appending to out. At a sequence that cannot be
    // converted, onInvalid(skippedBytes) is asked what to append (false: stop
    // with a failure); the input then goes on one unit further.
    template <typename Out, typename OnInvalid>
    bool Convert(const char* in, size_t size, size_t unit, Out& out, OnInvalid onInvalid)
    {
        char* input = const_cast<char*>(in);
        size_t left = size;
        while (left > 0) {
            typename Out::value_type buffer[256];
            char* output = reinterpret_cast<char*>(buffer);
            size_t room = sizeof buffer;
            const size_t result = iconv(cd_, &input, &left, &output, &room);
            // Saved at once, because the append below may allocate and change errno.
            const int error = errno;
            // room counts the bytes left unused. With 4-byte WCHARs the buffer has 1024 bytes, so
            // room 1012 means 3 characters were written. This runs before the error check, so
            // output produced ahead of a bad sequence is kept.
            out.append(buffer, (sizeof buffer - room) / sizeof buffer[0]);
            // E2BIG only means the buffer is full: iconv has advanced input and left, and the next
            // turn continues from there with an empty buffer.
            if (result != static_cast<size_t>(-1) || error == E2BIG)
                continue;
            // EILSEQ: an invalid sequence; EINVAL: an incomplete one at the end.
            const size_t skipped = error == EINVAL ? left : std::min(unit, left);
            if (!onInvalid(out))
                return false;
            // iconv leaves input at the start of the offending sequence, so without this step the
            // loop would meet it again forever.
            input += skipped;
            left -= skipped;
            // Null arguments put the descriptor back in its initial shift state, so the bad
            // sequence does not affect what follows.
            iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        }
        return true;
    }

private:
    iconv_t cd_;
};

// Copies converted text out, or with capacity 0 only tells its size.
template <typename Text> int Deliver(const Text& converted, typename Text::value_type* destination, int capacity)
{
    if (capacity == 0)
        return static_cast<int>(converted.size());
    // All or nothing: a result that does not fit is not cut short, and the destination stays
    // untouched.
    if (converted.size() > static_cast<size_t>(capacity)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(destination, converted.data(), converted.size() * sizeof(typename Text::value_type));
    return static_cast<int>(converted.size());
}

}  // namespace

UINT GetACP()
{
    return CP_UTF8;
}

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR text, int byteCount, LPWSTR wide, int wideCount)
{
    const char* from = IconvName(codePage);
    if (from == nullptr || text == nullptr || byteCount == 0 || byteCount < -1 || wideCount < 0 ||
        (wideCount > 0 && wide == nullptr)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if ((flags & ~MB_ERR_INVALID_CHARS) != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // The added 1 takes in the zero byte, so "abc" with -1 gives 4 WCHARs. With an explicit count
    // no terminator is added.
    const size_t size = byteCount == -1 ? std::strlen(text) + 1 : static_cast<size_t>(byteCount);
    Converter converter("WCHAR_T", from);
    if (!converter.ok()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // UTF-16 input must be skipped two bytes at a time; a single byte would pair the wrong halves
    // in the rest of the text.
    const size_t unit = codePage == 1200 || codePage == 1201 ? 2 : 1;
    std::wstring converted;
    const bool strict = flags & MB_ERR_INVALID_CHARS;
    if (!converter.Convert(text, size, unit, converted, [strict](std::wstring& out) {
            out.push_back(ReplacementCharacter);
            return !strict;
        })) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    return Deliver(converted, wide, wideCount);
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR text, int byteCount,
                        LPCSTR defaultChar, BOOL* usedDefaultChar)
{
    const char* to = IconvName(codePage);
    const bool utf8 = codePage == CP_UTF8 || codePage == CP_ACP;
    if (to == nullptr || wide == nullptr || wideCount == 0 || wideCount < -1 || byteCount < 0 ||
        (byteCount > 0 && text == nullptr) || (utf8 && (defaultChar != nullptr || usedDefaultChar != nullptr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (flags != 0) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    const size_t count = wideCount == -1 ? std::wcslen(wide) + 1 : static_cast<size_t>(wideCount);
    Converter converter(to, "WCHAR_T");
    if (!converter.ok()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Cleared before converting, since the callback only ever sets it.
    if (usedDefaultChar != nullptr)
        *usedDefaultChar = FALSE;
    const std::string substitute = utf8 ? "\xEF\xBF\xBD" : defaultChar != nullptr ? std::string(defaultChar, 1) : "?";
    std::string converted;
    // The result can be ignored: the callback returns true each time, so Convert cannot fail here.
    converter.Convert(reinterpret_cast<const char*>(wide), count * sizeof(WCHAR), sizeof(WCHAR), converted,
                      [&](std::string& out) {
                          out += substitute;
                          if (usedDefaultChar != nullptr)
                              *usedDefaultChar = TRUE;
                          return true;
                      });
    return Deliver(converted, text, byteCount);
}

std::string ToolkitText(const char* text, int length)
{
    if (text == nullptr || length == 0)
        return {};
    const size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    // The length is given explicitly, so the text need not end with a zero byte.
    if (size == 0 || g_utf8_validate(text, static_cast<gssize>(size), nullptr))
        return std::string(text, size);
    const int count = static_cast<int>(size);
    // First call sizes, second fills. The byte E9 alone is not valid UTF-8; it becomes the one
    // WCHAR U+00E9 and then the two bytes C3 A9.
    std::wstring wide(static_cast<size_t>(MultiByteToWideChar(Windows1252, 0, text, count, nullptr, 0)), L'\0');
    MultiByteToWideChar(Windows1252, 0, text, count, wide.data(), static_cast<int>(wide.size()));
    std::string utf8(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                                             nullptr, 0, nullptr, nullptr)),
                     '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                        static_cast<int>(utf8.size()), nullptr, nullptr);
    return utf8;
}
