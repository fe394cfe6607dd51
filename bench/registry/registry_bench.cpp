// Class lookups (FindClassModule) in a registry file of 1 MiB, the largest the
// layer reads, against the peer that reads and parses the file at every
// lookup, as the layer once did; both in the same run on the same file, the
// class looked up on the file's last line. Prints the median and p90 time of a
// lookup over RUNS runs of LOOKUPS lookups, and the bytes a lookup reads.
//
//   registry_bench [RUNS [LOOKUPS]]     (defaults 9 and 2000)
#include "platform/com/registry.h"
#include "tests/support/bytes_read.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr std::size_t RegistryBytes = 1 << 20;

// A registry of one line per class, filled to just under RegistryBytes; the
// class of its last line.
CLSID WriteRegistry(const std::string& path)
{
    std::string text;
    CLSID clsid{0x6B1D2F00, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    for (DWORD i = 0;; ++i) {
        clsid.Data1 = i;
        const std::string line = GuidToString(clsid) + " /usr/libexec/quovanel/module" + std::to_string(i) + ".ax\n";
        if (text.size() + line.size() > RegistryBytes)
            break;
        text += line;
    }
    clsid.Data1 = static_cast<DWORD>(std::count(text.begin(), text.end(), '\n') - 1);
    std::ofstream(path, std::ios::binary) << text;
    return clsid;
}

// The peer: the file read and parsed at every lookup.
bool FindByReadingAgain(const std::string& path, REFCLSID clsid, std::string* module)
{
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    bool found = false;
    for (const ClassRegistryEntry& entry : ParseClassRegistry(text))
        if (entry.clsid == clsid) {
            *module = entry.modulePath;
            found = true;
        }
    return found;
}

struct Figures {
    double medianMicroseconds;
    double p90Microseconds;
    long long bytesPerLookup;
};

Figures Measure(int runs, int lookups, const std::function<bool()>& lookup)
{
    std::vector<double> perLookup;
    long long bytes = 0;
    for (int run = 0; run < runs; ++run) {
        const long long before = BytesReadSoFar();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < lookups; ++i)
            if (!lookup())
                std::abort();
        const std::chrono::duration<double, std::micro> took = std::chrono::steady_clock::now() - start;
        perLookup.push_back(took.count() / lookups);
        bytes += BytesReadSoFar() - before;
    }
    std::sort(perLookup.begin(), perLookup.end());
    return {perLookup[perLookup.size() / 2], perLookup[perLookup.size() * 9 / 10], bytes / (runs * lookups)};
}

}  // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::atoi(argv[1]) : 9;
    const int lookups = argc > 2 ? std::atoi(argv[2]) : 2000;
    char folder[] = "/tmp/quovanel-registry-bench-XXXXXX";
    if (runs < 1 || lookups < 1 || mkdtemp(folder) == nullptr)
        return 2;
    const std::string path = std::string(folder) + "/classes";
    setenv("QUOVANEL_CLASSES", path.c_str(), 1);
    const CLSID clsid = WriteRegistry(path);
    std::string module;
    const Figures layer = Measure(runs, lookups, [&] { return FindClassModule(clsid, &module); });
    const Figures again = Measure(runs, lookups, [&] { return FindByReadingAgain(path, clsid, &module); });
    std::printf("registry of %ju bytes, %d runs of %d lookups of its last class\n",
                static_cast<std::uintmax_t>(std::filesystem::file_size(path)), runs, lookups);
    std::printf("%-28s %12s %12s %16s\n", "", "median us", "p90 us", "bytes/lookup");
    std::printf("%-28s %12.2f %12.2f %16lld\n", "FindClassModule", layer.medianMicroseconds, layer.p90Microseconds,
                layer.bytesPerLookup);
    std::printf("%-28s %12.2f %12.2f %16lld\n", "read and parse every lookup", again.medianMicroseconds,
                again.p90Microseconds, again.bytesPerLookup);
    std::printf("ratio (peer / layer, medians): %.0f\n", again.medianMicroseconds / layer.medianMicroseconds);
    std::filesystem::remove_all(folder);
    return 0;
}
