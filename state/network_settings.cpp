/*
 * Defines plain globals that are zeroed before any code runs, so no initialisation order matters.
 */
#include "state/network_settings.h"

DWORD MulticastAddress = 0;
DWORD AdapterAddress = 0;
DWORD Port = 0;
RECT DialogRect = {};
