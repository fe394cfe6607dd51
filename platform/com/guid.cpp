/*
 * Converts GUIDs to and from their text form and defines the null GUID and the ids of IUnknown and
 * IClassFactory. Parsing checks the length, braces and dashes first, then reads each group of hex
 * digits at its fixed offset, and stores the result only once the whole text has passed.
 */
#include "platform/com/com.h"

#include <cstdio>

const GUID GUID_NULL = {0x00000000, 0x0000, 0x0000, {0, 0, 0, 0, 0, 0, 0, 0}};
const IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

std::string GuidToString(REFGUID guid)
{
    // 32 digits, 4 dashes, 2 braces and the terminating zero.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", guid.Data1, guid.Data2,
                  guid.Data3, guid.Data4[0], guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                  guid.Data4[6], guid.Data4[7]);
    return text;
}

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads count hex digits at text[at]; false if any is not a hex digit.
bool ReadHex(const std::string& text, std::size_t at, int count, std::uint32_t* value)
{
    // There is no bounds check here: the caller has made sure of 36 characters, and its last read
    // ends at 34 + 2 = 36. Eight digits just fill the 32 bits.
    std::uint32_t v = 0;
    for (int i = 0; i < count; ++i) {
        const int digit = HexValue(text[at + i]);
        if (digit < 0)
            return false;
        v = (v << 4) | static_cast<std::uint32_t>(digit);
    }
    *value = v;
    return true;
}

}  // namespace

bool GuidFromString(const std::string& text, GUID* guid)
{
    std::string body = text;
    if (body.size() == 38) {
        if (body.front() != '{' || body.back() != '}')
            return false;
        body = body.substr(1, 36);
    }
    if (body.size() != 36 || body[8] != '-' || body[13] != '-' || body[18] != '-' || body[23] != '-')
        return false;
    // Filled locally, so the caller's GUID is untouched when a later group fails.
    GUID g{};
    std::uint32_t v = 0;
    if (!ReadHex(body, 0, 8, &v))
        return false;
    g.Data1 = v;
    if (!ReadHex(body, 9, 4, &v))
        return false;
    g.Data2 = static_cast<WORD>(v);
    if (!ReadHex(body, 14, 4, &v))
        return false;
    g.Data3 = static_cast<WORD>(v);
    // Where each byte's two digits start; the jump from 21 to 24 steps over the dash at 23.
    static const std::size_t byteAt[8] = {19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 8; ++i) {
        if (!ReadHex(body, byteAt[i], 2, &v))
            return false;
        g.Data4[i] = static_cast<BYTE>(v);
    }
    *guid = g;
    return true;
}
