/*
 * Holds the latest scan's results: the raw pointer needs DestroyCurrentProgramTable before
 * reassignment, while the vector frees its own records.
 */
#include "state/service_information.h"

ProgramTable* CurrentProgramTable = nullptr;
std::vector<PresentFollowing> CurrentPresentFollowing;
