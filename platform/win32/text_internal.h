// Text as the layer hands it to GTK, Pango and cairo.
#pragma once

#include <string>

// ANSI text (length -1: up to its zero byte) as valid UTF-8: unchanged when it
// is UTF-8 already, else read as Windows-1252. Every place where the layer
// gives text to the toolkit goes through here.
std::string ToolkitText(const char* text, int length = -1);
