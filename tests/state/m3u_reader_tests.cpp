// The M3U reader over the forms real channel lists take: each case is a list
// as IPTV networks, VLC, Kodi's IPTV Simple client or a hand-edited file
// write it, and the entries the player makes of it.
#include "state/m3u_reader.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Runs ReadM3u over a table of playlist texts and compares the channels and the skipped line
// numbers it returns, then checks address parsing, a write-and-read round trip and the message
// about skipped lines. ListCases feeds the parameterized suite M3uReaderCase, so each row becomes
// a test of its own, named through CaseName. The round trip picks two rows of the same table by
// index, so the order of the rows matters too.
struct ExpectedChannel {
    std::string name;
    std::string groupTitle;
    std::string url;  // as ChannelAddressUrl writes it
    int line;
};

struct ListCase {
    const char* name;
    std::string text;
    std::vector<ExpectedChannel> channels;
    // Lines of the refused addresses, in list order; an #EXTINF dropped for want of an address is
    // not among them.
    std::vector<int> skippedLines;
};

// AWrittenListReadsBackAsItStands uses rows 0 and 10, so a new row belongs after the IPv6 one, or
// the indices there must follow.
const ListCase ListCases[] = {
    {"a network's list: names, group titles, one source-specific entry",
     "#EXTM3U\n"
     "#EXTINF:-1 tvg-name=\"News 24\" group-title=\"News\",News 24 HD\n"
     "udp://@239.1.1.63:1234\n"
     "#EXTINF:-1 group-title=\"Sport\",Sport 1\n"
     "rtp://@239.1.2.1:5000\n"
     "#EXTINF:-1,Regional\n"
     "udp://10.20.0.5@232.4.4.4:1234\n",
     {{"News 24 HD", "News", "udp://@239.1.1.63:1234", 3},
      {"Sport 1", "Sport", "rtp://@239.1.2.1:5000", 5},
      {"Regional", "", "udp://10.20.0.5@232.4.4.4:1234", 7}},
     {}},
    {"byte order mark and CRLF line ends",
     "\xEF\xBB\xBF#EXTM3U\r\n#EXTINF:-1,One\r\nudp://@239.0.0.1:1000\r\n#EXTINF:-1,Two\r\nudp://@239.0.0.2:1000",
     {{"One", "", "udp://@239.0.0.1:1000", 3}, {"Two", "", "udp://@239.0.0.2:1000", 5}},
     {}},
    {"attributes in any order, commas in quotes and in the name",
     "#EXTM3U\n"
     "#EXTINF:-1 group-title=\"News, Weather\" tvg-logo=\"http://logos/a,b.png\" tvg-id=x.de,Das Erste, HD\n"
     "udp://@239.3.0.1:1234\n",
     {{"Das Erste, HD", "News, Weather", "udp://@239.3.0.1:1234", 3}},
     {}},
    {"unquoted attributes and keys in capitals",
     "#EXTM3U\n#EXTINF:0 Group-Title=Music TVG-NAME=Hits,\nudp://@239.3.0.2:1234\n",
     {{"Hits", "Music", "udp://@239.3.0.2:1234", 3}},
     {}},
    {"#EXTGRP gives the next entry its group title, group-title wins over it",
     "#EXTM3U\n"
     "#EXTINF:-1,Kids\n#EXTGRP:Children\nudp://@239.4.0.1:1234\n"
     "#EXTGRP:Ignored\n#EXTINF:-1 group-title=\"Film\",Cinema\nudp://@239.4.0.2:1234\n"
     "#EXTINF:-1,Plain\nudp://@239.4.0.3:1234\n",
     {{"Kids", "Children", "udp://@239.4.0.1:1234", 4},
      {"Cinema", "Film", "udp://@239.4.0.2:1234", 7},
      {"Plain", "", "udp://@239.4.0.3:1234", 9}},
     {}},
    {"entries without #EXTINF, no header, no port: named by their address",
     "udp://@239.5.0.1\nrtp://239.5.0.2:6000/\n",
     {{"239.5.0.1:1234", "", "udp://@239.5.0.1:1234", 1}, {"239.5.0.2:6000", "", "rtp://@239.5.0.2:6000", 2}},
     {}},
    {"comments, player options and blank lines between an #EXTINF and its address",
     "#EXTM3U x-tvg-url=\"http://guide/epg.xml\"\n"
     "# the morning programmes\n\n"
     "#EXTINF:-1,Morning\n#EXTVLCOPT:network-caching=1000\n#KODIPROP:inputstream=x\n  \n"
     "   udp://@239.6.0.1:1234   \n",
     {{"Morning", "", "udp://@239.6.0.1:1234", 8}},
     {}},
    {"an #EXTINF without address is dropped for the next one",
     "#EXTM3U\n#EXTINF:-1,Lost\n#EXTINF:-1,Found\nudp://@239.7.0.1:1234\n",
     {{"Found", "", "udp://@239.7.0.1:1234", 4}},
     {}},
    {"tvg-name stands in for an empty name",
     "#EXTM3U\n#EXTINF:-1 tvg-name=\"Arte\",\nudp://@239.7.0.2:1234\n",
     {{"Arte", "", "udp://@239.7.0.2:1234", 3}},
     {}},
    {"entries the player cannot play are skipped with their lines",
     "#EXTM3U\n"
     "#EXTINF:-1,Web\nhttp://example.com/live/stream.m3u8\n"
     "#EXTINF:-1,Good\nudp://@239.8.0.1:1234\n"
     "#EXTINF:-1,File\n/media/recordings/film.ts\n"
     "#EXTINF:-1,Unicast\nudp://@192.168.1.10:1234\n"
     "#EXTINF:-1,Camera\nrtsp://10.0.0.9/stream\n"
     "#EXTINF:-1,Bad port\nudp://@239.8.0.2:70000\n"
     "#EXTINF:-1,Multicast source\nudp://239.9.9.9@239.8.0.3:1234\n"
     "#EXTINF:-1,Two sources\nudp://239.8.0.4:1234?sources=10.0.0.1,10.0.0.2\n",
     {{"Good", "", "udp://@239.8.0.1:1234", 5}},
     {3, 7, 9, 11, 13, 15, 17}},
    {"IPv6 groups, any source and one source",
     "#EXTM3U\n#EXTINF:-1,Six\nudp://@[ff3e::1]:1234\n#EXTINF:-1,Six from one\nudp://[2001:db8::5]@[ff3e::8000:1]:"
     "5000\n"
     "#EXTINF:-1,Mixed families\nudp://10.0.0.1@[ff3e::2]:1234\n",
     {{"Six", "", "udp://@[ff3e::1]:1234", 3}, {"Six from one", "", "udp://[2001:db8::5]@[ff3e::8000:1]:5000", 5}},
     {7}},
    {"FFmpeg's sources option, other options passed over",
     "#EXTINF:-1,Ssm\nudp://232.1.1.1:1234?pkt_size=1316&sources=10.1.1.1&fifo_size=100000\n",
     {{"Ssm", "", "udp://10.1.1.1@232.1.1.1:1234", 2}},
     {}},
    {"a Latin-1 name kept as its bytes",
     "#EXTM3U\n#EXTINF:-1,T\xE9l\xE9 5\nudp://@239.10.0.1:1234\n",
     {{"T\xE9l\xE9 5", "", "udp://@239.10.0.1:1234", 3}},
     {}},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ListCase; without it a failing parameter would be printed as raw bytes.
void PrintTo(const ListCase& c, std::ostream* out)
{
    *out << c.name;
}

class M3uReaderCase : public ::testing::TestWithParam<ListCase> { };

TEST_P(M3uReaderCase, ReadsTheEntriesAsTheyStand)
{
    const ListCase& c = GetParam();
    const M3uList list = ReadM3u(c.text);
    // Has to be an ASSERT: the loop indexes list.channels by the expected count and would run past
    // the end of a shorter result.
    ASSERT_EQ(list.channels.size(), c.channels.size()) << c.name;
    for (std::size_t i = 0; i < c.channels.size(); ++i) {
        SCOPED_TRACE(std::string(c.name) + ", entry " + std::to_string(i));
        EXPECT_EQ(list.channels[i].name, c.channels[i].name);
        EXPECT_EQ(list.channels[i].groupTitle, c.channels[i].groupTitle);
        // Compared as text, so a failure shows both addresses readably; parsing and writing are
        // checked together here.
        EXPECT_EQ(ChannelAddressUrl(list.channels[i].address), c.channels[i].url);
        EXPECT_EQ(list.channels[i].line, c.channels[i].line);
    }
    // Only the line numbers are compared; the rest of a skipped entry plays no part.
    std::vector<int> skipped;
    for (const SkippedChannel& entry : list.skipped)
        skipped.push_back(entry.line);
    EXPECT_EQ(skipped, c.skippedLines) << c.name;
}

// The case's name, as a test name can hold it.
std::string CaseName(const ::testing::TestParamInfo<ListCase>& info)
{
    std::string name;
    // GoogleTest takes only letters, digits and underscores in a parameter name, so "a network's
    // list" becomes "a_network_s_list". The cast is needed because isalnum is undefined for
    // negative char values.
    for (const char* c = info.param.name; *c != '\0'; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// The generated names must be unique within the suite, so two rows may not differ in punctuation
// alone.
INSTANTIATE_TEST_SUITE_P(RealWorldLists, M3uReaderCase, ::testing::ValuesIn(ListCases), CaseName);

TEST(M3uReader, ASourceSpecificAddressKeepsItsSourceAndGroupApart)
{
    ChannelAddress address;
    ASSERT_TRUE(ParseChannelAddress("udp://10.20.0.5@232.4.4.4:1234", &address));
    EXPECT_EQ(address.length, Ipv4AddressBytes);
    // Widened to int so that a failure prints numbers instead of characters. The bytes stand in
    // written order, 232 first.
    EXPECT_EQ(std::vector<int>(address.group, address.group + 4), (std::vector<int>{232, 4, 4, 4}));
    EXPECT_EQ(std::vector<int>(address.source, address.source + 4), (std::vector<int>{10, 20, 0, 5}));
    EXPECT_EQ(address.port, 1234);
    EXPECT_TRUE(HasSource(address));
    EXPECT_EQ(ChannelAddressText(address), "10.20.0.5@232.4.4.4:1234");

    ChannelAddress anySource;
    ASSERT_TRUE(ParseChannelAddress("udp://@232.4.4.4:1234", &anySource));
    EXPECT_FALSE(HasSource(anySource));
    // Group and port are the same in both, so equality has to take the source into account.
    EXPECT_FALSE(anySource == address);
}

TEST(M3uReader, AWrittenListReadsBackAsItStands)
{
    // Row 0 ends in a line break, so the second #EXTM3U starts a line of its own in mid-list.
    // Three channels plus two make five; the mixed-family entry of row 10 is skipped and never
    // reaches the written list.
    const M3uList original = ReadM3u(ListCases[0].text + ListCases[10].text);
    ASSERT_EQ(original.channels.size(), 5u);
    std::vector<ChannelListEntry> named = original.channels;
    // Double quotes delimit the attribute value in the file, so a title holding them cannot be
    // written unchanged; it is expected back with single quotes.
    named[1].groupTitle = "Say \"hi\"";
    const M3uList again = ReadM3u(WriteM3u(named));
    ASSERT_EQ(again.channels.size(), named.size());
    // Line numbers are left out of the comparison, since the written list is laid out anew.
    for (std::size_t i = 0; i < named.size(); ++i) {
        EXPECT_EQ(again.channels[i].name, named[i].name);
        EXPECT_EQ(again.channels[i].address, named[i].address);
    }
    EXPECT_EQ(again.channels[1].groupTitle, "Say 'hi'");
    EXPECT_TRUE(again.skipped.empty());
}

TEST(M3uReader, TheMessageNamesEachSkippedLineOnceAndCountsTheRest)
{
    std::vector<SkippedChannel> skipped;
    for (int line = 1; line <= MaxSkippedShown + 3; ++line)
        skipped.push_back({line, "http://example.com/" + std::to_string(line)});
    const std::string text = SkippedChannelsText(skipped);
    EXPECT_NE(text.find("\r\nline 1: http://example.com/1\r\n"), std::string::npos);
    EXPECT_NE(text.find("line 12: http://example.com/12"), std::string::npos);
    EXPECT_EQ(text.find("line 13:"), std::string::npos);
    EXPECT_NE(text.find("and 3 more"), std::string::npos);
}

}  // namespace
