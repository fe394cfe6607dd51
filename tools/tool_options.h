// The two options every program of the project answers the same way, before
// its own: "--help" prints the usage on standard output, "--version" the
// program's name and the project's version.
#pragma once

// True when an argument is "--help" or "--version", after the answer has been
// printed: the caller then exits with status 0.
bool AnswerHelpOrVersion(int argc, char** argv, const char* name, const char* usage);
