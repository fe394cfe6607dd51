/*
 * Defines the service information globals, which start out null or empty.
 */
#include "state/service_information.h"

ProgramTable* CurrentProgramTable = nullptr;
std::vector<std::string> CurrentServiceNames;
std::vector<PresentFollowing> CurrentPresentFollowing;
