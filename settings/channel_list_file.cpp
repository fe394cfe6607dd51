/*
 * Reads a whole file into a string piece by piece, and turns the open channel list into M3U text
 * on disk, deleting the file when no list is open.
 */
#include "settings/channel_list_file.h"

#include "platform/win32/kernel.h"
#include "settings/settings.h"
#include "state/m3u_reader.h"

namespace {

constexpr DWORD ReadChunk = 64 * 1024;

}  // namespace

bool ReadTextFile(const char* fileName, std::string* text)
{
    HANDLE file =
        CreateFileA(fileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    text->clear();
    char chunk[ReadChunk];
    DWORD read = 0;
    bool ok = true;
    // A successful read of zero bytes is the end of the file; a failed read also ends the loop but
    // leaves ok false.
    while ((ok = ReadFile(file, chunk, ReadChunk, &read, nullptr) != FALSE) && read > 0)
        text->append(chunk, read);
    CloseHandle(file);
    return ok;
}

void SaveOpenChannelList(const char* fileName)
{
    if (!ChannelListOpen()) {
        DeleteFileA(fileName);
        return;
    }
    const std::string text = WriteM3u(CurrentChannelList.channels);
    ReplaceWholeFile(fileName, reinterpret_cast<const BYTE*>(text.data()), static_cast<DWORD>(text.size()));
}
