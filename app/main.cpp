// The program's start: its resources become visible to the layer, as those of
// an executable are from the start, and the entry point runs.
#include "app/main_window.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"
#include "resources/resources.h"

int main()
{
    InstallProgramResources();
    return WinMain(GetModuleHandleA(nullptr), nullptr, GetCommandLineA(), SW_SHOWNORMAL);
}
