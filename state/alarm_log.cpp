/*
 * Turns alarm events into lines of JSON and appends them to a log file that is rotated by size.
 * Append builds the line before it takes the lock, then opens the file, rotates it when the line
 * would not fit, writes once and closes it again. No handle is kept between events, so each line
 * goes to whatever file then has the path's name.
 */
#include "state/alarm_log.h"

#include "platform/win32/kernel.h"
#include "state/user_folders.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace {

constexpr char LogFileName[] = "alarms.jsonl";

std::string OlderFile(const std::string& path, int generation)
{
    return path + "." + std::to_string(generation);
}

HANDLE OpenForAppending(const std::string& path)
{
    // FILE_APPEND_DATA without GENERIC_WRITE makes each write land at the file's end, wherever the
    // position stands; reading is asked for because EndsWithNewline looks at the last byte.
    // OPEN_ALWAYS creates a missing file but not its folders.
    return CreateFileA(path.c_str(), GENERIC_READ | FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::uint64_t SizeOf(HANDLE file)
{
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    // A low half of 0xFFFFFFFF can be part of a real size, so only the last error tells a failure.
    // A failure gives 0, which Append treats like an empty file: no rotation and no look at the
    // last byte.
    if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS)
        return 0;
    return static_cast<std::uint64_t>(high) << 32 | low;
}

// Whether the file's last line is finished. A writer killed while it wrote (a fatal
// signal may stop a write to a file at a page boundary) leaves its line unfinished.
bool EndsWithNewline(HANDLE file)
{
    char last = '\n';
    DWORD read = 0;
    // Any failure to seek or read counts as a finished line, so that a newline is put in front
    // only when an unfinished line was really seen.
    return SetFilePointer(file, -1, nullptr, FILE_END) == INVALID_SET_FILE_POINTER ||
           !ReadFile(file, &last, 1, &read, nullptr) || read != 1 || last == '\n';
}

nlohmann::ordered_json OptionalNumber(const std::optional<std::uint16_t>& value)
{
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string IsoTime(WallTime time)
{
    using namespace std::chrono;
    const auto day = floor<days>(time);
    const year_month_day date{day};
    // Rounding down cuts the milliseconds, so 59.9996 s is written as 59.999 and never as a 60th
    // second.
    const hh_mm_ss clock{floor<milliseconds>(time - day)};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                  static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

std::string AlarmEventLine(const AlarmEvent& event)
{
    // The ordered kind of JSON object keeps the fields in the order given here. Written without
    // indentation, with newlines inside the detail escaped, an event always stays on one line.
    const nlohmann::ordered_json line = {{"time", IsoTime(event.time)},
                                         {"event", event.event == AlarmEventKind::Start ? "start" : "end"},
                                         {"alarm", AlarmNameOf(event.alarm)},
                                         {"group", event.group},
                                         {"port", event.port},
                                         {"program", OptionalNumber(event.subject.program)},
                                         {"pid", OptionalNumber(event.subject.pid)},
                                         {"detail", event.detail}};
    // Text that is not UTF-8 is written with replacement characters, never refused.
    return line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string AlarmLogPath()
{
    return UserStateFolder() + "/" + LogFileName;
}

AlarmLog::AlarmLog(std::string path, std::uint64_t rotationBytes)
    : path_(std::move(path))
    , rotationBytes_(rotationBytes)
{ }

// Every folder above the log that is missing, from the top down.
bool AlarmLog::MakeFolders() const
{
    // The search starts at 1 so that the leading slash of an absolute path gives no empty folder
    // name. For "/a/b/alarms.jsonl" it makes "/a" and then "/a/b"; what follows the last slash is
    // the file and is left alone.
    for (std::size_t slash = path_.find('/', 1); slash != std::string::npos; slash = path_.find('/', slash + 1)) {
        const std::string folder = path_.substr(0, slash);
        if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
            return false;
    }
    return true;
}

void AlarmLog::Rotate() const
{
    // Works from the oldest file to the newest, so that each name is free before the next file
    // moves to it: .3 is deleted, .2 becomes .3, .1 becomes .2 and the log itself becomes .1. A
    // missing generation merely makes its own step fail.
    DeleteFileA(OlderFile(path_, KeptOlderFiles).c_str());
    for (int generation = KeptOlderFiles - 1; generation >= 1; --generation)
        MoveFileExA(OlderFile(path_, generation).c_str(), OlderFile(path_, generation + 1).c_str(),
                    MOVEFILE_REPLACE_EXISTING);
    MoveFileExA(path_.c_str(), OlderFile(path_, 1).c_str(), MOVEFILE_REPLACE_EXISTING);
}

bool AlarmLog::Append(const AlarmEvent& event)
{
    std::string line = AlarmEventLine(event) + "\n";
    // Threads that share this log take turns from here on, so the size check, the rotation and the
    // write of one event are not mixed with another's.
    std::lock_guard<std::mutex> guard(lock_);
    HANDLE file = OpenForAppending(path_);
    // Folders are made only after an open has failed, which spares the usual append that work.
    if (file == INVALID_HANDLE_VALUE && MakeFolders())
        file = OpenForAppending(path_);
    // The coming line counts towards the limit: with 1048576 bytes allowed and 1048500 in the
    // file, a line of 76 bytes still fits and one of 77 rotates. An empty file is not rotated, so
    // a line longer than the whole limit is still written.
    if (file != INVALID_HANDLE_VALUE && SizeOf(file) > 0 && SizeOf(file) + line.size() > rotationBytes_) {
        CloseHandle(file);
        Rotate();
        // Opened again by path, since after the renaming that name stands for a new file.
        file = OpenForAppending(path_);
    }
    // What a killed writer left unfinished stays on a line of its own.
    if (file != INVALID_HANDLE_VALUE && SizeOf(file) > 0 && !EndsWithNewline(file))
        line.insert(line.begin(), '\n');
    DWORD written = 0;
    // A write that stores only part of the line counts as a failure too.
    const bool whole = file != INVALID_HANDLE_VALUE &&
                       WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
                       written == line.size();
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    if (!whole && !failureSaid_) {
        std::fprintf(stderr, "%s: the alarm log cannot be written\n", path_.c_str());
        // Never set back, so one AlarmLog complains once, however many appends fail later.
        failureSaid_ = true;
    }
    return whole;
}
