/*
 * Reads the alarm thresholds from a text file of NAME = VALUE lines, starting from the defaults
 * and replacing those the file names. LoadAlarmThresholds fetches the text, has ReadAlarmSettings
 * parse it and prints what was refused to stderr. Parsing touches no file, and nothing here stops
 * on bad input: a refused line is noted and the next one read. A name given twice takes its last
 * accepted value.
 */
#include "state/alarm_settings.h"

#include "platform/win32/kernel.h"
#include "state/user_folders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char SettingsFileName[] = "alarms.conf";
// A thresholds file is a few lines; anything larger is not one.
constexpr DWORD MaxSettingsBytes = 64 * 1024;
constexpr double MaxSeconds = 24 * 3600;
constexpr double LowestLevel = -150;  // dBFS: far below any sound 24 bits can carry

std::string_view Trimmed(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

bool ParseNumber(std::string_view text, double& value)
{
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    // strtod stops at the first character it cannot use, so the end must be the text's end: "5"
    // passes and "5 s" does not. Empty text would also stop at its end and is therefore refused by
    // itself; errno catches numbers out of range.
    value = std::strtod(copy.c_str(), &end);
    return !copy.empty() && *end == '\0' && errno == 0;
}

// Sets what `name` names; a reason when the name or the value is not one it takes.
std::string Apply(std::string_view name, double value, AlarmThresholds& thresholds)
{
    auto seconds = [&](AlarmSeconds& into) -> std::string {
        // Written as a negated range so that "nan", which strtod accepts, is refused as well:
        // every comparison with it is false. The target is assigned only after this check, so a
        // refused value leaves it as it was.
        if (!(value > 0 && value <= MaxSeconds))
            return "seconds above 0 and at most 86400";
        into = AlarmSeconds(value);
        return {};
    };
    auto level = [&](double& into) -> std::string {
        if (!(value >= LowestLevel && value <= 0))
            return "a level in dBFS from -150 to 0";
        into = value;
        return {};
    };
    // The alarms' own names come from the table of definitions, so a new alarm there can be set
    // here without a change; the names below are the thresholds that belong to no single alarm.
    if (std::optional<Alarm> alarm = AlarmNamed(name))
        return seconds(thresholds.seconds[static_cast<std::size_t>(*alarm)]);
    if (name == "silence-level")
        return level(thresholds.silenceLevel);
    if (name == "overload-level")
        return level(thresholds.overloadLevel);
    if (name == "clear")
        return seconds(thresholds.clearAfter);
    if (name == "pid-error")
        return seconds(thresholds.pidAbsence);
    return "not a threshold";
}

// The file's text, empty when there is none; a problem when it cannot be read.
std::string ReadSettingsText(const std::string& path, std::string& problem)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // A missing file or folder is the normal case of a user who has set nothing: the text is
        // empty, no problem is told and the defaults hold.
        if (GetLastError() != ERROR_FILE_NOT_FOUND && GetLastError() != ERROR_PATH_NOT_FOUND)
            problem = "not a regular file that can be read";
        return {};
    }
    // Room for one byte more than allowed: a read of 65537 bytes shows that the file is too large
    // without asking for its size.
    std::string text(MaxSettingsBytes + 1, '\0');
    DWORD read = 0;
    const bool readAll = ReadFile(file, text.data(), MaxSettingsBytes + 1, &read, nullptr);
    CloseHandle(file);
    if (!readAll || read > MaxSettingsBytes) {
        problem = readAll ? "larger than 64 KiB" : "cannot be read";
        return {};
    }
    text.resize(read);
    return text;
}

}  // namespace

AlarmSettingsReading ReadAlarmSettings(std::string_view text)
{
    AlarmSettingsReading reading;
    int number = 0;
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline leaves nothing over, which ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // The comment is cut off before trimming, so "frozen = 8  # slow" becomes "frozen = 8".
        // Trimming also removes the carriage return of a file with CRLF line ends.
        line = Trimmed(line.substr(0, line.find('#')));
        if (line.empty())
            continue;
        // The first equals sign divides the line; a second one falls into the value, which is then
        // not a number. The value is judged before the name, so a line wrong in both is reported
        // for its value.
        const auto equals = line.find('=');
        std::string reason;
        double value = 0;
        if (equals == std::string_view::npos)
            reason = "not NAME = VALUE";
        else if (!ParseNumber(Trimmed(line.substr(equals + 1)), value))
            reason = "the value is not a number";
        else
            reason = Apply(Trimmed(line.substr(0, equals)), value, reading.thresholds);
        if (!reason.empty())
            reading.problems.push_back("line " + std::to_string(number) + ": \"" + std::string(line) + "\": " + reason);
    }
    return reading;
}

std::string AlarmSettingsPath()
{
    return UserConfigFolder() + "/" + SettingsFileName;
}

AlarmThresholds LoadAlarmThresholds()
{
    const std::string path = AlarmSettingsPath();
    std::string problem;
    // The text is read before the call returns, so problem is already filled in when it is tested
    // below. With a problem the text is empty, which parses to the defaults.
    const AlarmSettingsReading reading = ReadAlarmSettings(ReadSettingsText(path, problem));
    if (!problem.empty())
        std::fprintf(stderr, "%s: %s: the alarm thresholds are the defaults\n", path.c_str(), problem.c_str());
    for (const std::string& refused : reading.problems)
        std::fprintf(stderr, "%s: %s; its default holds\n", path.c_str(), refused.c_str());
    return reading.thresholds;
}
