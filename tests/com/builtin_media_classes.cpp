// The runtime tests do not need the media classes; the media library defines
// the real registration, which takes precedence over this one when linked.
#include "platform/dshow/builtin.h"

__attribute__((weak)) void RegisterBuiltinMediaClasses() {}
