// quovanel-demo FFMPEG FONT OUTPUT.ts DUMP.txt
// Makes the demo multiplex: ffmpeg encodes and multiplexes the programmes of
// demo_programs.h, the SDT gets each service's type and free_CA_mode, the EIT
// present/following goes into null packets, the result is checked against the table and
// described in DUMP.txt.
#include "tools/demo/demo_tool.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include <spawn.h>
#include <sys/wait.h>

// POSIX leaves this declaration to the program; Run hands it on, so the child gets the same
// environment.
extern char** environ;

namespace {

// Starts the program without a shell, so the quotes and backslashes of the filter graphs arrive
// unchanged. posix_spawn does not search PATH, so command[0] has to be a path.
bool Run(const std::vector<std::string>& command, std::string& error)
{
    std::vector<char*> argv;
    for (const std::string& argument : command)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child;
    int status = posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (status != 0) {
        error = command[0] + ": " + std::strerror(status);
        return false;
    }
    // A signal can interrupt the wait; without the retry, status would not hold the child's
    // result.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal counts as failed, like one with a nonzero exit code.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = command[0] + " failed";
        return false;
    }
    return true;
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes)
{
    std::ifstream file(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // A file that could not be opened has its fail bit set and gives false; an empty one gives
    // true, so main tests for that itself.
    return file.good() || file.eof();
}

// Writes beside the target and renames, so path does not hold a half-written file while the data
// goes out.
bool WriteFile(const std::string& path, const void* data, size_t size)
{
    std::string part = path + ".part";
    {
        std::ofstream file(part, std::ios::binary | std::ios::trunc);
        file.write(static_cast<const char*>(data), std::streamsize(size));
        if (!file)
            return false;
    }
    return std::rename(part.c_str(), path.c_str()) == 0;
}

int Fail(const std::string& message)
{
    std::fprintf(stderr, "quovanel-demo: %s\n", message.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return Fail("usage: quovanel-demo FFMPEG FONT OUTPUT.ts DUMP.txt");
    const std::string ffmpeg = argv[1], font = argv[2], output = argv[3], dump = argv[4];
    const std::string muxed = output + ".muxed";

    std::string error;
    if (!Run(demo::MuxCommand(ffmpeg, font, muxed), error))
        return Fail(error);
    std::vector<uint8_t> stream;
    bool read = ReadFile(muxed, stream);
    // Removed before the result is tested, so a failed read does not leave it behind.
    std::remove(muxed.c_str());
    if (!read || stream.empty())
        return Fail("cannot read what ffmpeg wrote");

    int sections = 0, repetitions = 0;
    if (!demo::RewriteSdt(stream, sections, error) || !demo::InsertEit(stream, repetitions, error))
        return Fail(error);
    demo::SeenMultiplex seen;
    if (!demo::InspectMultiplex(stream, seen, error) || !demo::CheckAgainstPrograms(seen, error))
        return Fail("the multiplex is not what demo_programs.h says: " + error);

    // Without a slash, find_last_of gives npos, and npos + 1 wraps to 0, which keeps the whole
    // name; "out/demo.ts" gives "demo.ts".
    std::string name = output.substr(output.find_last_of('/') + 1);
    std::string description = demo::DescribeMultiplex(seen, name);
    // Reached only after the checks, so a multiplex that fails them leaves earlier output files as
    // they were.
    if (!WriteFile(output, stream.data(), stream.size()) || !WriteFile(dump, description.data(), description.size()))
        return Fail("cannot write " + output + " or " + dump + ": " + std::strerror(errno));
    return 0;
}
