// libFuzzer target: LoadSettings over an arbitrary settings file. A file of 12 bytes or
// more gives exactly its first 12 bytes as the three settings; a shorter one fails and
// gives the defaults; what SaveSettings then writes is what memory holds.
#include "settings/settings.h"

#include "platform/com/com.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

const std::string& SettingsPath()
{
    static const std::string path = [] {
        // In memory where there is such a file system: a file per input is written twice.
        std::string pattern = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        pattern += "/quovanel-settings-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            std::abort();
        return pattern + "/quol.ini";
    }();
    static const int cleanup = std::atexit([] {
        std::remove(path.c_str());
        rmdir(path.substr(0, path.rfind('/')).c_str());
    });
    (void)cleanup;
    return path;
}

std::vector<std::uint8_t> ReadBack(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string& path = SettingsPath();
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const DWORD before[3] = {0x11223344, 0x55667788, 0x99AABBCC};
    MulticastAddress = before[0];
    AdapterAddress = before[1];
    Port = before[2];
    const HRESULT loaded = LoadSettings(path.c_str());

    std::uint8_t expected[SettingsFileBytes];
    if (size >= SettingsFileBytes) {
        Require(loaded == S_OK);
        std::memcpy(expected, data, SettingsFileBytes);
    } else {
        Require(loaded == E_FAIL);
        const std::uint8_t defaults[SettingsFileBytes] = {0xEB, 0x0A, 0x0A, 0x0A, 0x7F, 0x00,
                                                          0x00, 0x01, 0x09, 0x81, 0x00, 0x00};
        std::memcpy(expected, defaults, SettingsFileBytes);
    }
    DWORD held[3] = {MulticastAddress, AdapterAddress, Port};
    std::uint8_t heldBytes[SettingsFileBytes];
    std::memcpy(heldBytes, held, 8);
    for (int i = 0; i < 4; ++i)
        heldBytes[8 + i] = static_cast<std::uint8_t>(held[2] >> (8 * i));
    Require(std::memcmp(heldBytes, expected, SettingsFileBytes) == 0);

    Require(SaveSettings(path.c_str()) == S_OK);
    const std::vector<std::uint8_t> saved = ReadBack(path);
    Require(saved.size() == SettingsFileBytes && std::memcmp(saved.data(), expected, SettingsFileBytes) == 0);
    return 0;
}
