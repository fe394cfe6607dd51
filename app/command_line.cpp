/*
 * Turns the command line into a choice of channel list and opens that list. SplitCommandLine cuts
 * the text into arguments, and ReadStartArguments sorts them into an adapter, one list file, URLs
 * or a problem. The result stays in CommandLineArguments until OpenStartChannelList acts on it;
 * ChooseChannelList takes a file from the user instead. Both routes end in OpenList, which reports
 * skipped entries and opens the playable ones. ReadStartArguments has to run before the working
 * directory changes, since it makes a relative path absolute.
 */
#include "app/command_line.h"

#include "platform/win32/comdlg.h"
#include "platform/win32/iphlpapi.h"
#include "platform/win32/kernel.h"
#include "platform/win32/user.h"
#include "settings/channel_list_file.h"
#include "si/channel_list_reader.h"
#include "state/network_settings.h"
#include "state/shell.h"

#include <algorithm>
#include <cctype>
#include <cstring>

// Stays in place after start-up: OpenList reads the adapter from here again for a list chosen
// later from the menu.
StartArguments CommandLineArguments;

namespace {

constexpr char Usage[] = "Usage: quovanel [--adapter ADDRESS] [LIST.m3u | URL...]\r\n"
                         "URL: udp://@GROUP:PORT, rtp://@GROUP:PORT or udp://SOURCE@GROUP:PORT";
// Pairs of label and patterns, with a NUL after each string; the literal's own terminator adds the
// second NUL that ends the whole filter.
constexpr char ListFilter[] = "Channel lists (*.m3u, *.m3u8)\0*.m3u;*.m3u8;*.M3U;*.M3U8\0All files\0*\0";
constexpr char FileUri[] = "file://";
constexpr ULONG InvalidAddress = 0xFFFFFFFFu;  // what inet_addr gives for bad text
constexpr DWORD PathRoom = 4096;

bool IsUrl(const std::string& argument)
{
    const std::size_t scheme = argument.find("://");
    return scheme != std::string::npos && scheme > 0 &&
           std::all_of(argument.begin(), argument.begin() + static_cast<long>(scheme),
                       [](unsigned char c) { return std::isalpha(c) != 0; });
}

bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// "file:///home/user/My%20List.m3u" -> "/home/user/My List.m3u" (a host part
// other than empty or localhost is not taken).
std::optional<std::string> PathOfFileUri(const std::string& uri)
{
    std::string rest = uri.substr(std::strlen(FileUri));
    // The host goes but its slash stays, so "localhost/a.m3u" becomes "/a.m3u" and passes the
    // check below.
    if (StartsWith(rest, "localhost/"))
        rest.erase(0, std::strlen("localhost"));
    if (rest.empty() || rest[0] != '/')
        return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        // An escape needs two hex digits: "%20" gives a blank, while a "%2" that ends the text is
        // copied as it stands. The text is decoded once, so "%2520" gives "%20".
        if (rest[i] == '%' && i + 2 < rest.size() && std::isxdigit(static_cast<unsigned char>(rest[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(rest[i + 2]))) {
            path += static_cast<char>(std::stoi(rest.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

std::string FullPath(const std::string& path)
{
    char full[PathRoom];
    const DWORD length = GetFullPathNameA(path.c_str(), PathRoom, full, nullptr);
    // The call returns 0 on failure and the size it needs when the buffer is too small; in both
    // cases the path is used as given.
    return length > 0 && length < PathRoom ? std::string(full, length) : path;
}

std::optional<DWORD> ReadAdapter(const std::string& text)
{
    const ULONG address = inet_addr(text == "localhost" ? "127.0.0.1" : text.c_str());
    if (address == InvalidAddress)
        return std::nullopt;
    return address;
}

void Tell(const std::string& text)
{
    MessageBoxA(MainWindow, text.c_str(), "Attention!", MB_OK);
}

// Entries it cannot play are named first; false when nothing is left to play.
bool OpenList(const M3uList& list)
{
    if (!list.skipped.empty())
        Tell(SkippedChannelsText(list.skipped));
    if (list.channels.empty())
        return false;
    OpenChannelList(list.channels, CommandLineArguments.adapter.value_or(AdapterAddress));
    return true;
}

bool OpenListFile(const std::string& path)
{
    std::string text;
    if (!ReadTextFile(path.c_str(), &text)) {
        Tell("Cannot read channel list " + path);
        return false;
    }
    const M3uList list = ReadM3u(text);
    // With nothing skipped, OpenList would return false without a message, so the empty list is
    // reported here.
    if (list.channels.empty() && list.skipped.empty())
        Tell("The channel list " + path + " has no entry");
    return OpenList(list);
}

// URLs of the command line are read as the lines of a list: a URL it cannot
// play is named by its place among them.
M3uList ListOfUrls(const std::vector<std::string>& urls)
{
    std::string text;
    for (const std::string& url : urls)
        text += url + "\n";
    return ReadM3u(text);
}

}  // namespace

std::vector<std::string> SplitCommandLine(const char* commandLine)
{
    std::vector<std::string> arguments;
    const char* at = commandLine;
    // The program's path: up to its closing quote, else to the first blank.
    if (*at == '"') {
        at = std::strchr(at + 1, '"');
        at = at != nullptr ? at + 1 : commandLine + std::strlen(commandLine);
    } else {
        at += std::strcspn(at, " \t");
    }
    for (;;) {
        at += std::strspn(at, " \t");
        if (*at == '\0')
            return arguments;
        std::string argument;
        bool quoted = false;
        for (; *at != '\0' && (quoted || (*at != ' ' && *at != '\t')); ++at) {
            // Backslashes are special only before a quote: two and a quote give one backslash and
            // switch quoting, three and a quote give one backslash and a literal quote.
            std::size_t backslashes = std::strspn(at, "\\");
            if (at[backslashes] == '"') {
                argument.append(backslashes / 2, '\\');
                at += backslashes;
                if (backslashes % 2 == 1)
                    argument += '"';
                else
                    quoted = !quoted;
            } else if (backslashes > 0) {
                argument.append(backslashes, '\\');
                // Stops on the last backslash, because the loop's ++at takes the final step.
                at += backslashes - 1;
            } else {
                argument += *at;
            }
        }
        arguments.push_back(argument);
    }
}

StartArguments ReadStartArguments(const std::vector<std::string>& arguments)
{
    StartArguments start;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument == "--adapter") {
            // The length test comes first, so ++i never runs past the last argument; ++i also
            // keeps the address from being read as a list file. When the option is repeated, the
            // last address counts.
            if (i + 1 == arguments.size() || !(start.adapter = ReadAdapter(arguments[++i]))) {
                start.problem = "--adapter needs the IPv4 address of an adapter (or localhost)";
                return start;
            }
        } else if (StartsWith(argument, FileUri)) {
            const std::optional<std::string> path = PathOfFileUri(argument);
            if (!path) {
                start.problem = "Cannot open " + argument;
                return start;
            }
            files.push_back(*path);
        } else if (IsUrl(argument)) {
            start.urls.push_back(argument);
        } else if (StartsWith(argument, "-")) {
            start.problem = "Unknown option " + argument;
            return start;
        } else {
            files.push_back(FullPath(argument));
        }
    }
    if (files.size() > 1 || (!files.empty() && !start.urls.empty())) {
        start.problem = "Give one channel list file, or URLs";
        return start;
    }
    if (!files.empty())
        start.listFile = files.front();
    return start;
}

bool OpenStartChannelList()
{
    const StartArguments& start = CommandLineArguments;
    // A problem stops here: neither the list that was named nor the remembered one is opened.
    if (!start.problem.empty()) {
        Tell(start.problem + "\r\n" + Usage);
        return false;
    }
    if (!start.listFile.empty())
        return OpenListFile(start.listFile);
    if (!start.urls.empty())
        return OpenList(ListOfUrls(start.urls));
    std::string remembered;
    // A remembered list that cannot be read gives no message, unlike a file the user named; the
    // false result simply leads to the settings dialog.
    return ReadTextFile(RememberedListFileName, &remembered) && OpenList(ReadM3u(remembered));
}

void ChooseChannelList(HWND owner)
{
    // Used both ways: the empty string means no file name is suggested, and the chooser writes the
    // chosen path back here.
    char path[PathRoom] = "";
    OPENFILENAMEA choice{};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = owner;
    choice.lpstrFilter = ListFilter;
    choice.lpstrFile = path;
    choice.nMaxFile = PathRoom;
    choice.lpstrTitle = "Open Channel List";
    choice.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    if (GetOpenFileNameA(&choice))
        OpenListFile(path);
}
