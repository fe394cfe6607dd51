/*
 * Launches another program through posix_spawn and reports the outcome as a small integer in a
 * handle. A call checks the verb, resolves the file to a path, turns the parameter text into an
 * argument vector and spawns the child. A detached thread then takes over the child's process id,
 * so the caller gets its result at once.
 */
#include "platform/win32/shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

std::string ProgramFolder()
{
    char path[PATH_MAX];
    // readlink writes no terminating zero, so the string below is built from the returned length.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    const std::string program(path, static_cast<std::size_t>(length));
    return program.substr(0, program.rfind('/'));
}

// Blanks separate arguments; a double quote opens or closes a quoted part.
std::vector<std::string> SplitParameters(const char* parameters)
{
    std::vector<std::string> arguments;
    if (parameters == nullptr)
        return arguments;
    std::string current;
    bool inArgument = false;
    bool quoted = false;
    for (const char* c = parameters; *c != '\0'; ++c) {
        if (*c == '"') {
            // The quote itself begins an argument, so a pair of quotes with nothing between them
            // yields an empty one: /s "a b" "" gives /s, then a b, then an empty argument.
            quoted = !quoted;
            inArgument = true;
        } else if ((*c == ' ' || *c == '\t') && !quoted) {
            if (inArgument)
                arguments.push_back(current);
            current.clear();
            inArgument = false;
        } else {
            current += *c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.push_back(current);
    return arguments;
}

HINSTANCE ShellResult(std::intptr_t code)
{
    return reinterpret_cast<HINSTANCE>(code);
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT)
{
    if (verb != nullptr && std::strcmp(verb, "open") != 0)
        return ShellResult(SE_ERR_NOASSOC);
    if (file == nullptr || file[0] == '\0')
        return ShellResult(SE_ERR_FNF);
    const std::string program = std::strchr(file, '/') != nullptr ? std::string(file) : ProgramFolder() + "/" + file;
    if (access(program.c_str(), X_OK) != 0)
        return ShellResult(errno == EACCES ? SE_ERR_ACCESSDENIED : SE_ERR_FNF);

    std::vector<std::string> arguments = SplitParameters(parameters);
    arguments.insert(arguments.begin(), program);
    // These pointers lead into the strings of arguments, so that vector must stay unchanged until
    // the spawn has returned.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (directory != nullptr && directory[0] != '\0')
        posix_spawn_file_actions_addchdir_np(&actions, directory);
    pid_t child = 0;
    // posix_spawn returns the error number itself rather than setting errno.
    const int failed = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0)
        return ShellResult(failed == ENOMEM ? SE_ERR_OOM : SE_ERR_FNF);

    // Without a wait the ended child would stay a zombie; the wait is repeated when a signal
    // interrupts it.
    std::thread([child] {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return ShellResult(42);
}
