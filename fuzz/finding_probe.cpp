// A fuzz target that always has a finding within moments: it aborts on an
// input that starts with "QV". scripts/fuzz.sh must report it and exit with a
// failure, with one worker as with several (-fork).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size >= 2 && data[0] == 'Q' && data[1] == 'V')
        std::abort();
    return 0;
}
