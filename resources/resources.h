// The program's resources: one table gathered from the parts that carry them.
#pragma once

#include <vector>

#include "platform/win32/resources.h"

// Icon 159, bitmaps 154 and 155, menu 132 and dialog 129 (shell_resources.cpp).
std::vector<ResourceEntry> ShellResources();
// Bitmaps 147 to 153 of the channel tree (tree_bitmaps.cpp).
std::vector<ResourceEntry> TreeBitmapResources();
// The carried filter modules "RECEIVER", "DEMUX" and "INFO" (modules.cpp).
std::vector<ResourceEntry> ModuleResources();

// Hands the whole table to the process's module, as an executable's resource
// section is there from the start on Windows. Called first by the entry point
// (and by tests that load resources).
void InstallProgramResources();
