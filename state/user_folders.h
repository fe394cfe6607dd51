// The folders of the user's own that the program keeps files in, as the XDG base
// directory rules place them: the variable's value when it is an absolute path, else
// the default below the home folder; "quovanel" inside.
#pragma once

#include <string>

// $XDG_CONFIG_HOME/quovanel, default ~/.config/quovanel.
std::string UserConfigFolder();
// $XDG_STATE_HOME/quovanel, default ~/.local/state/quovanel.
std::string UserStateFolder();
