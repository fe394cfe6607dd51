// For the fuzz targets of the program table reader: the scan's reads over a
// sections filter (the PAT, then the SDT and every PMT), message boxes
// answered at once, then the invariants every record keeps (a name with its
// terminator, shown as valid UTF-8 whatever its character table); a broken
// one traps.
#pragma once

#include "platform/dshow/dshow.h"

void ReadAndCheckServiceInformation(IBaseFilter* sectionsFilter);
