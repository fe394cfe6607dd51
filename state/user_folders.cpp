/*
 * Builds the two folder paths as text, without creating the folders; a variable that is unset,
 * empty or relative is passed over for the default below HOME, which counts as empty when unset.
 */
#include "state/user_folders.h"

#include <cstdlib>

namespace {

constexpr char ProgramFolder[] = "/quovanel";

std::string XdgFolder(const char* variable, const char* belowHome)
{
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/')
        return value + std::string(ProgramFolder);
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + belowHome + ProgramFolder;
}

}  // namespace

std::string UserConfigFolder()
{
    return XdgFolder("XDG_CONFIG_HOME", "/.config");
}

std::string UserStateFolder()
{
    return XdgFolder("XDG_STATE_HOME", "/.local/state");
}
