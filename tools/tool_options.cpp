/*
 * Scans the arguments from index 1 and answers the first of the two options it meets, so
 * "--version --help" prints the version alone.
 */
#include "tools/tool_options.h"

#include <cstdio>
#include <cstring>

bool AnswerHelpOrVersion(int argc, char** argv, const char* name, const char* usage)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage, stdout);
            return true;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s %s\n", name, QUOVANEL_VERSION);
            return true;
        }
    }
    return false;
}
