// Overflows a signed integer, an undefined behaviour that UndefinedBehaviorSanitizer
// reports. Built under quovanel_sanitize, the report must end the process with a
// failure: a sanitizer that only prints and lets the process exit 0 passes tests over it.
#include <climits>
#include <cstdio>

int main(int argc, char**)
{
    volatile int large = INT_MAX - 1 + argc;  // INT_MAX when run without arguments
    int sum = large + 1;
    std::printf("%d\n", sum);
    return 0;
}
