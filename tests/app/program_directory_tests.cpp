// The working directory taken from the command line, as the shell forms it.
#include <gtest/gtest.h>

#include <string>

#include "app/main_window.h"

namespace {

struct DirectoryCase {
    const char* name;
    const char* commandLine;
    const char* directory;
};

// The rule the rows follow: the text before the last '/', less its first character, so
// "/opt/q/quovanel" gives "/opt/q" and then "opt/q". A '/' at index 0 does not count as a
// separator, so "/quovanel" falls back to dropping its first and last characters and gives
// "quovane".
const DirectoryCase DirectoryCases[] = {
    {"quoted path alone", "\"/opt/quovanel/bin/quovanel\"", "/opt/quovanel/bin"},
    {"quoted path and arguments", "\"/opt/q/quovanel\" -x y", "/opt/q"},
    {"blank in the folder name", "\"/home/a b/quovanel\"", "/home/a b"},
    {"unquoted path loses its first character", "/opt/q/quovanel", "opt/q"},
    {"separator in an argument moves the cut", "\"/opt/q/quovanel\" a/b", "/opt/q/quovanel\" a"},
    {"no separator: all but the first and last character", "\"quovanel\"", "quovanel"},
    {"the first character is never examined", "/quovanel", "quovane"},
    {"two characters", "\"\"", ""},
    {"one character", "x", ""},
    {"empty", "", ""},
};

class ProgramDirectory : public ::testing::TestWithParam<DirectoryCase> { };

TEST_P(ProgramDirectory, IsTheTextBeforeTheLastSeparatorWithoutTheFirstCharacter)
{
    EXPECT_EQ(ProgramDirectoryOf(GetParam().commandLine), GetParam().directory) << GetParam().commandLine;
}

INSTANTIATE_TEST_SUITE_P(CommandLines, ProgramDirectory, ::testing::ValuesIn(DirectoryCases), [](const auto& info) {
    std::string name;
    // GoogleTest accepts only letters, digits and underscores in a parameter name, and the names
    // must stay distinct after the replacement. The cast matters because isalnum is undefined for
    // negative char values.
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
});

}  // namespace
