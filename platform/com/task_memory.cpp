#include "platform/com/com.h"

#include <cstdlib>

// Blocks are plain heap blocks, so a block allocated in one module can be
// freed in another.
LPVOID CoTaskMemAlloc(std::size_t size)
{
    return std::malloc(size == 0 ? 1 : size);
}

void CoTaskMemFree(LPVOID block)
{
    std::free(block);
}
