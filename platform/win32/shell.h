// The shell subset: ShellExecuteA, for starting the tools that ship beside
// the program (the registration tool regsvr32).
#pragma once

#include "platform/win32/types.h"

// Error results (values at or below 32); success is any value above 32.
#define SE_ERR_FNF 2
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31

// verb: "open" or null. file: a program; a bare name is looked for in the
// program's own folder (that of /proc/self/exe), a name with a '/' is taken
// as it is. parameters: split into arguments at blanks, double quotes group;
// no shell ever sees them. directory: the child's working directory, or null
// for the current one. The show command is not used (the tools have no
// windows). The child is started and not waited for; it is reaped when it ends.
HINSTANCE ShellExecuteA(HWND owner, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT showCommand);
