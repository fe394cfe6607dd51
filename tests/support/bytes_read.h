// The bytes this process has read so far, through any call (the rchar of
// /proc/self/io): what a test or a benchmark compares before and after reads.
#pragma once

#include <fstream>
#include <string>

inline long long BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string name;
    long long value = 0;
    while (io >> name >> value)
        if (name == "rchar:")
            return value;
    return -1;
}
