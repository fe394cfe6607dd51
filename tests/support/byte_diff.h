// The one comparison of byte strings for every test: on a mismatch, the case name, the
// first differing offset and a hex dump of both strings around it.
//
//   EXPECT_TRUE(fixtures::SameBytes("second section", expected, actual));
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace fixtures {

// Bytes [from, to) of `bytes` in hex, 16 to a line, each line led by its offset; the byte
// at `mark` in brackets.
inline std::string HexDump(const std::vector<std::uint8_t>& bytes, std::size_t from = 0, std::size_t to = SIZE_MAX,
                           std::size_t mark = SIZE_MAX)
{
    std::string text;
    char cell[32];
    to = std::min(to, bytes.size());
    for (std::size_t i = from; i < to; ++i) {
        if (i == from || i % 16 == 0) {
            std::snprintf(cell, sizeof cell, "%s%6zu:", i == from ? "" : "\n", i);
            text += cell;
        }
        std::snprintf(cell, sizeof cell, i == mark ? "[%02X]" : " %02X ", bytes[i]);
        text += cell;
    }
    return text;
}

inline testing::AssertionResult SameBytes(const std::string& caseName, const std::vector<std::uint8_t>& expected,
                                          const std::vector<std::uint8_t>& actual)
{
    std::size_t common = std::min(expected.size(), actual.size());
    std::size_t at =
        std::mismatch(expected.begin(), expected.begin() + long(common), actual.begin()).first - expected.begin();
    if (at == common && expected.size() == actual.size())
        return testing::AssertionSuccess();
    // Whole lines of 16 around the difference.
    std::size_t from = (at >= 16 ? at - 16 : 0) / 16 * 16, to = (at / 16 + 2) * 16;
    return testing::AssertionFailure() << caseName << ": first difference at byte " << at << " (" << expected.size()
                                       << " bytes expected, " << actual.size() << " received)\n"
                                       << "expected:\n"
                                       << HexDump(expected, from, to, at) << "\nreceived:\n"
                                       << HexDump(actual, from, to, at);
}

}  // namespace fixtures
