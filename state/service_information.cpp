#include "state/service_information.h"

ProgramTable* CurrentProgramTable = nullptr;
