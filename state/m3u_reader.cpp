/*
 * Turns M3U text into channel entries and back, and channel addresses into text and back. ReadM3u
 * cuts the text into trimmed lines, holds what #EXTINF and #EXTGRP lines say until the next
 * address line, and hands that line to ParseChannelAddress, which splits the URL into source,
 * group and port before checking them. A line that is refused goes to the skipped list with its
 * number. WriteM3u goes the other way through ChannelAddressUrl. No state outlives a call.
 */
#include "state/m3u_reader.h"

#include "platform/win32/ip2string.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace {

constexpr char Utf8ByteOrderMark[] = "\xEF\xBB\xBF";
constexpr char InfoTag[] = "#EXTINF:";
constexpr char GroupTag[] = "#EXTGRP:";
constexpr char SourcesOption[] = "sources=";
constexpr BYTE Ipv4MulticastPrefix = 0xE0;  // 224.0.0.0/4
constexpr BYTE Ipv4MulticastMask = 0xF0;
constexpr BYTE Ipv6MulticastPrefix = 0xFF;  // ff00::/8

// Counting \r as blank is what makes CRLF line ends work, since SplitLines cuts at \n alone.
std::string Trim(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool StartsWithNoCase(const std::string& text, const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    // The size test must come first, because std::equal reads as many characters of text as the
    // prefix has. The casts keep bytes above 0x7F from reaching tolower as negative values, which
    // is undefined.
    return text.size() >= length && std::equal(prefix, prefix + length, text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
}

// An address of one family taking the whole text.
bool ParseAddressBytes(const std::string& text, BYTE length, BYTE* bytes)
{
    LPCSTR end = nullptr;
    if (length == Ipv4AddressBytes) {
        IN_ADDR address{};
        if (RtlIpv4StringToAddressA(text.c_str(), TRUE, &end, &address) != STATUS_SUCCESS || *end != '\0')
            return false;
        std::memcpy(bytes, &address.S_un.S_addr, Ipv4AddressBytes);
        return true;
    }
    IN6_ADDR address{};
    if (RtlIpv6StringToAddressA(text.c_str(), &end, &address) != STATUS_SUCCESS || *end != '\0')
        return false;
    std::memcpy(bytes, address.u.Byte, Ipv6AddressBytes);
    return true;
}

std::string AddressBytesText(BYTE length, const BYTE* bytes)
{
    const std::string text = AddressText(length, bytes);
    return length == Ipv4AddressBytes ? text : "[" + text + "]";
}

bool IsMulticast(BYTE length, const BYTE* group)
{
    // The first octet decides: 239 is 0xEF, masked to 0xE0, and passes; 192 is 0xC0 and does not.
    return length == Ipv4AddressBytes ? (group[0] & Ipv4MulticastMask) == Ipv4MulticastPrefix
                                      : group[0] == Ipv6MulticastPrefix;
}

// A host of the URL: an IPv6 address in brackets, else an IPv4 one. Its
// family is set by the first host read and must match the second.
bool ParseHost(std::string text, BYTE* length, BYTE* bytes)
{
    BYTE family = Ipv4AddressBytes;
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        family = Ipv6AddressBytes;
        text = text.substr(1, text.size() - 2);
    }
    if (*length != 0 && *length != family)
        return false;
    *length = family;
    return ParseAddressBytes(text, family, bytes);
}

bool ParsePort(const std::string& text, WORD* port)
{
    if (text.empty()) {
        *port = DefaultChannelPort;
        return true;
    }
    // These two tests keep std::stoul from throwing, on overflow or on text that is no number.
    // "65536" still gets through here and is refused by the range test below.
    if (text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long value = std::stoul(text);
    if (value == 0 || value > 0xFFFF)
        return false;
    *port = static_cast<WORD>(value);
    return true;
}

// "GROUP[:PORT]" with GROUP an IPv4 address or an IPv6 one in brackets.
bool ParseGroupAndPort(const std::string& text, std::string* group, std::string* port)
{
    std::size_t hostEnd = text.rfind(':');
    // The colons inside an IPv6 address must not be taken for the port's, so the search starts
    // from the bracket. In "[ff3e::1]:5000" the bracket closes at 8 and hostEnd is 9; without a
    // port hostEnd becomes npos and the port text empty.
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string::npos)
            return false;
        hostEnd = close + 1 < text.size() ? close + 1 : std::string::npos;
        if (hostEnd != std::string::npos && text[hostEnd] != ':')
            return false;
    }
    *group = text.substr(0, hostEnd);
    *port = hostEnd == std::string::npos ? std::string() : text.substr(hostEnd + 1);
    return true;
}

// The one source a query names ("?sources=10.0.0.1&..."), empty when none.
std::optional<std::string> SourceOfQuery(const std::string& query)
{
    std::size_t at = 0;
    while (at < query.size()) {
        std::size_t end = query.find('&', at);
        if (end == std::string::npos)
            end = query.size();
        const std::string option = query.substr(at, end - at);
        // The first match wins. "sources=" with nothing after it returns an empty string, not
        // nullopt, so the caller still sees that the option was there.
        if (StartsWithNoCase(option, SourcesOption))
            return option.substr(std::strlen(SourcesOption));
        at = end + 1;
    }
    return std::nullopt;
}

struct InfoLine {
    std::string name;
    std::string tvgName;
    std::string groupTitle;
};

// The attributes of an #EXTINF line, key="value" or key=value, after its
// duration; keys in any case.
void ReadAttributes(const std::string& text, InfoLine* info)
{
    // Without a blank there is nothing after the duration, and the loop does not run.
    std::size_t at = text.find_first_of(" \t");  // past the duration
    while (at != std::string::npos && at < text.size()) {
        at = text.find_first_not_of(" \t", at);
        if (at == std::string::npos)
            return;
        const std::size_t equals = text.find('=', at);
        if (equals == std::string::npos)
            return;
        std::string key = Trim(text.substr(at, equals - at));
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
        std::string value;
        if (equals + 1 < text.size() && text[equals + 1] == '"') {
            const std::size_t close = text.find('"', equals + 2);
            // A value whose quote is never closed takes the rest of the text and ends the loop.
            // For a="xy" equals is 1 and close is 5, so the length is 5 - 1 - 2 = 2.
            value = text.substr(equals + 2, close == std::string::npos ? std::string::npos : close - equals - 2);
            at = close == std::string::npos ? std::string::npos : close + 1;
        } else {
            const std::size_t end = text.find_first_of(" \t", equals + 1);
            value = text.substr(equals + 1, end == std::string::npos ? std::string::npos : end - equals - 1);
            at = end;
        }
        if (key == "tvg-name")
            info->tvgName = Trim(value);
        else if (key == "group-title")
            info->groupTitle = Trim(value);
    }
}

// "#EXTINF:-1 attributes,Name": the name follows the first comma outside quotes.
InfoLine ReadInfoLine(const std::string& line)
{
    const std::string text = line.substr(std::strlen(InfoTag));
    bool quoted = false;
    std::size_t comma = std::string::npos;
    // In -1 group-title="News, UK",One the first comma falls between quotes and is passed over, so
    // the name is "One". When no comma is found, the whole text is read as attributes and the name
    // stays empty.
    for (std::size_t i = 0; i < text.size() && comma == std::string::npos; ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == ',' && !quoted)
            comma = i;
    }
    InfoLine info;
    ReadAttributes(text.substr(0, comma), &info);
    if (comma != std::string::npos)
        info.name = Trim(text.substr(comma + 1));
    return info;
}

std::vector<std::string> SplitLines(const std::string& text)
{
    // Left in place, the mark would hide the '#' of a first line "#EXTM3U", and ReadM3u would list
    // that line as skipped.
    std::string body = text.compare(0, std::strlen(Utf8ByteOrderMark), Utf8ByteOrderMark) == 0
                           ? text.substr(std::strlen(Utf8ByteOrderMark))
                           : text;
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Blank lines are kept, because ReadM3u derives line numbers from the index. With <= a text
    // ending in \n gives one last empty line, and at then passes the size and stops the loop.
    while (at <= body.size()) {
        std::size_t end = body.find('\n', at);
        if (end == std::string::npos)
            end = body.size();
        lines.push_back(Trim(body.substr(at, end - at)));
        at = end + 1;
    }
    return lines;
}

std::string EntryName(const std::optional<InfoLine>& info, const ChannelAddress& address)
{
    if (info && !info->name.empty())
        return info->name;
    if (info && !info->tvgName.empty())
        return info->tvgName;
    return ChannelAddressText(address);
}

}  // namespace

// Any length other than 4 reads 16 bytes, so the caller's buffer must hold them.
std::string AddressText(BYTE length, const BYTE* bytes)
{
    char text[Ipv6AddressTextBytes] = {};
    if (length == Ipv4AddressBytes) {
        IN_ADDR address{};
        std::memcpy(&address.S_un.S_addr, bytes, Ipv4AddressBytes);
        RtlIpv4AddressToStringA(&address, text);
    } else {
        IN6_ADDR address{};
        std::memcpy(address.u.Byte, bytes, Ipv6AddressBytes);
        RtlIpv6AddressToStringA(&address, text);
    }
    return text;
}

bool ParseChannelAddress(const std::string& url, ChannelAddress* address)
{
    const bool udp = StartsWithNoCase(url, "udp://");
    if (!udp && !StartsWithNoCase(url, "rtp://"))
        return false;
    // Both schemes are six characters long, so one length serves for either.
    std::string rest = url.substr(std::strlen("udp://"));
    std::optional<std::string> querySource;
    if (const std::size_t query = rest.find('?'); query != std::string::npos) {
        querySource = SourceOfQuery(rest.substr(query + 1));
        rest.erase(query);
    }
    if (const std::size_t path = rest.find('/'); path != std::string::npos)
        rest.erase(path);

    std::string sourceText;
    if (const std::size_t at = rest.find('@'); at != std::string::npos) {
        sourceText = rest.substr(0, at);
        rest.erase(0, at + 1);
    }
    if (querySource) {
        // There is room for one source only, so one in both places, or a comma-separated list, is
        // refused.
        if (!sourceText.empty() || querySource->find(',') != std::string::npos)
            return false;
        sourceText = *querySource;
    }
    std::string groupText, portText;
    ChannelAddress read;
    // 0 tells ParseHost that no family is fixed yet; the default of 4 would refuse an IPv6 group.
    // The group is parsed first and sets the family the source must share.
    read.length = 0;
    read.rtp = !udp;
    if (!ParseGroupAndPort(rest, &groupText, &portText) || !ParseHost(groupText, &read.length, read.group) ||
        !IsMulticast(read.length, read.group) || !ParsePort(portText, &read.port))
        return false;
    if (!sourceText.empty() && (!ParseHost(sourceText, &read.length, read.source) || !HasSource(read) ||
                                IsMulticast(read.length, read.source)))
        return false;
    *address = read;
    return true;
}

std::string ChannelAddressText(const ChannelAddress& address)
{
    std::string text;
    if (HasSource(address))
        text = AddressBytesText(address.length, address.source) + "@";
    return text + AddressBytesText(address.length, address.group) + ":" + std::to_string(address.port);
}

std::string ChannelAddressUrl(const ChannelAddress& address)
{
    // With a source, ChannelAddressText already writes the '@', so it is added here only without
    // one.
    return std::string(address.rtp ? "rtp://" : "udp://") + (HasSource(address) ? "" : "@") +
           ChannelAddressText(address);
}

M3uList ReadM3u(const std::string& text)
{
    M3uList list;
    std::optional<InfoLine> info;
    std::string nextGroup;
    const std::vector<std::string> lines = SplitLines(text);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        if (line.empty())
            continue;
        if (StartsWithNoCase(line, InfoTag)) {
            info = ReadInfoLine(line);
            continue;
        }
        if (StartsWithNoCase(line, GroupTag)) {
            nextGroup = Trim(line.substr(std::strlen(GroupTag)));
            continue;
        }
        // This must follow the two tag tests, since those tags begin with '#' as well.
        if (line[0] == '#')
            continue;
        const int lineNumber = static_cast<int>(n + 1);
        ChannelAddress address;
        if (ParseChannelAddress(line, &address)) {
            const std::string groupTitle = info && !info->groupTitle.empty() ? info->groupTitle : nextGroup;
            list.channels.push_back({EntryName(info, address), groupTitle, address, lineNumber});
        } else {
            list.skipped.push_back({lineNumber, line});
        }
        // Cleared after a refused address too; otherwise the name and group of a skipped entry
        // would pass to the next channel.
        info.reset();
        nextGroup.clear();
    }
    return list;
}

std::string WriteM3u(const std::vector<ChannelListEntry>& channels)
{
    std::string text = "#EXTM3U\n";
    for (const ChannelListEntry& channel : channels) {
        std::string groupTitle = channel.groupTitle;
        // A double quote in the title would end the attribute early when the list is read back.
        std::replace(groupTitle.begin(), groupTitle.end(), '"', '\'');
        text += "#EXTINF:-1";
        if (!groupTitle.empty())
            text += " group-title=\"" + groupTitle + "\"";
        text += "," + channel.name + "\n" + ChannelAddressUrl(channel.address) + "\n";
    }
    return text;
}

std::string SkippedChannelsText(const std::vector<SkippedChannel>& skipped)
{
    std::string text = "The channel list has entries that cannot be played; they are left out:";
    // With 15 skipped entries, 12 are listed and the last line says "and 3 more".
    const std::size_t shown = std::min<std::size_t>(skipped.size(), MaxSkippedShown);
    for (std::size_t i = 0; i < shown; ++i)
        text += "\r\nline " + std::to_string(skipped[i].line) + ": " + skipped[i].location;
    if (skipped.size() > shown)
        text += "\r\nand " + std::to_string(skipped.size() - shown) + " more";
    return text;
}
