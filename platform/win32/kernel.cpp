// Kernel services over POSIX, the sound server and the X bell.
#include "platform/win32/kernel.h"

#include "platform/win32/screen_keeping.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <pulse/stream.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <numbers>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Completes the type behind module handles. Here only the address of its one instance matters; the
// member is never read.
struct HINSTANCE__ {
    int unused;
};

namespace {

// What a file handle points to. CreateFileA allocates it and CloseHandle frees it; the descriptor
// belongs to it for all of that time.
struct KernelFile {
    int fd;
};

// Each thread has its own code, so a failure in one thread does not disturb another. Most calls
// here set it only on failure; CreateFileA, GetFileSize and SetFilePointer also set it on success.
thread_local DWORD LastError = ERROR_SUCCESS;

// Guards membership of OpenFiles, which holds each KernelFile from CreateFileA until CloseHandle.
// The lock is not held during the input or output itself, so a slow read does not block other
// files.
std::mutex OpenFilesLock;
std::set<KernelFile*> OpenFiles;

// Null means no observer. It is atomic because it can be set on one thread while Beep runs on
// another.
std::atomic<BeepObserver> CurrentBeepObserver{nullptr};

HINSTANCE__ ProcessModule{};

// Codes without a case of their own become ERROR_ACCESS_DENIED, so a failed call never ends up
// reporting success. Callers that need another meaning for a code test errno before coming here,
// as CreateDirectoryA does.
DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

// The handle is looked up as a bare pointer value and not dereferenced, so null,
// INVALID_HANDLE_VALUE or an already closed handle gives null instead of a bad memory access.
KernelFile* FileOf(HANDLE handle)
{
    std::lock_guard<std::mutex> guard(OpenFilesLock);
    auto* file = static_cast<KernelFile*>(handle);
    return OpenFiles.count(file) ? file : nullptr;
}

// Files are made readable by all and writable by their owner alone, whatever
// the umask lets through beyond that.
constexpr mode_t CreatedFileMode = 0644;
constexpr mode_t CreatedFolderMode = 0755;

// A regular file that others may write is not rewritten in place but made
// anew: it then has the mode of a new file, and no descriptor opened on the
// old one reaches the new bytes.
void RemoveFileOthersCanWrite(const char* fileName)
{
    // lstat looks at the name itself: a symbolic link is not a regular file and therefore stays.
    // Mode 0664 has the group write bit and is removed; 0644 has neither bit and is kept.
    struct stat status { };
    if (lstat(fileName, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & (S_IWGRP | S_IWOTH)))
        unlink(fileName);
}

// Turns Windows access rights and a disposition into open() flags. For an unknown disposition
// *valid becomes false and the returned flags must not be used.
int OpenFlagsFor(DWORD access, DWORD disposition, bool* valid)
{
    *valid = true;
    // Keeps the descriptor from leaking into a program started by exec.
    int flags = O_CLOEXEC;
    bool reads = access & GENERIC_READ;
    // Append mode applies only when the append right comes without GENERIC_WRITE; with both,
    // writes go to the file position as usual. FILE_APPEND_DATA with GENERIC_READ gives O_RDWR |
    // O_APPEND.
    bool appends = (access & FILE_APPEND_DATA) && !(access & GENERIC_WRITE);
    bool writes = (access & GENERIC_WRITE) || appends;
    flags |= reads && writes ? O_RDWR : writes ? O_WRONLY : O_RDONLY;
    if (appends)
        flags |= O_APPEND;
    switch (disposition) {
    case CREATE_NEW:
        // O_EXCL makes open fail with EEXIST when the name is taken, which the caller sees as
        // ERROR_FILE_EXISTS.
        return flags | O_CREAT | O_EXCL;
    case CREATE_ALWAYS:
        return flags | O_CREAT | O_TRUNC;
    case OPEN_EXISTING:
        return flags;
    case OPEN_ALWAYS:
        return flags | O_CREAT;
    case TRUNCATE_EXISTING:
        return flags | O_TRUNC;
    default:
        *valid = false;
        return flags;
    }
}

// Backslashes stand for themselves except before a quote, where they are
// doubled and the quote escaped: what CommandLineToArgvW reads back.
std::string QuoteArgument(const std::string& argument)
{
    // An empty argument must be quoted, or it would vanish between two spaces. Backslashes alone
    // need no quoting because no quote follows them.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // The pending run of backslashes is written only once the next character is known. Before
        // a quote, one backslash becomes three: two for itself and one to escape the quote. Before
        // any other character the run is copied as it is.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

// The program's path as its starter gave it (argv[0]) when that is absolute,
// else the file the process runs (/proc/self/exe).
std::string ProgramPathOf(const std::string& firstArgument)
{
    if (!firstArgument.empty() && firstArgument.front() == '/')
        return firstArgument;
    std::vector<char> path(4096);
    // readlink writes no terminator, so the string is built from the returned length; a failure
    // (-1) gives an empty path.
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    return std::string(path.data(), length > 0 ? static_cast<size_t>(length) : 0);
}

// Rebuilds one Windows-style command line from the separate arguments of the process, for
// GetCommandLineA.
std::string BuildCommandLine()
{
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
    std::vector<std::string> arguments;
    size_t start = 0;
    // Each argument ends in a NUL. Two NULs in a row yield an empty argument, which is kept: the
    // bytes a, NUL, NUL, b, NUL give "a", "" and "b". Text without a final NUL is taken up to the
    // end.
    while (start < all.size()) {
        size_t end = all.find('\0', start);
        if (end == std::string::npos)
            end = all.size();
        arguments.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    // The program path is always quoted and goes in without escaping, since Windows parsing reads
    // the first argument simply up to the next quote.
    std::string line = "\"" + ProgramPathOf(arguments.empty() ? std::string() : arguments[0]) + "\"";
    for (size_t i = 1; i < arguments.size(); ++i)
        line += " " + QuoteArgument(arguments[i]);
    return line;
}

// A sine tone with 5 ms fades, so that it starts and stops without a click.
std::vector<int16_t> ToneSamples(DWORD frequency, DWORD duration, unsigned rate)
{
    // The product is formed in size_t, as 44100 times a long duration would not fit 32 bits. At
    // 44100 Hz, 100 ms gives 4410 samples.
    size_t count = static_cast<size_t>(rate) * duration / 1000;
    // 44100 / 200 is 220 samples, about 5 ms. For a very short tone the fade shrinks to half the
    // length, so that the two ramps do not overlap.
    size_t fade = std::min<size_t>(rate / 200, count / 2);
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i) {
        double envelope = 1.0;
        if (i < fade)
            envelope = static_cast<double>(i) / fade;
        // The last sample has count - i equal to 1 and so an envelope of 0: the tone ends in
        // silence.
        if (count - i <= fade)
            envelope = static_cast<double>(count - i - 1) / fade;
        double phase = 2.0 * std::numbers::pi * frequency * static_cast<double>(i) / rate;
        // A peak of 12000 leaves room below the 16-bit limit of 32767.
        samples[i] = static_cast<int16_t>(std::lround(12000.0 * envelope * std::sin(phase)));
    }
    return samples;
}

// Plays the tone through the sound server, if one is running and takes a
// connection; the client library is not allowed to start a server of its
// own. The stream asks for a short latency, and the wait for the tone to
// drain ends half a second after the tone's length at the latest: a sink with
// a fixed long latency (a null sink: two seconds) would otherwise hold the
// caller that long. A tone handed to the server counts as sounded.
class ToneOnSoundServer {
public:
    ToneOnSoundServer()
        : loop(pa_mainloop_new())
        , context(pa_context_new(pa_mainloop_get_api(loop), "Quovanel Player"))
    { }
    // Goes from the inside out: the stream belongs to the context, and the context uses the loop's
    // API, so the loop must be freed last.
    ~ToneOnSoundServer()
    {
        if (stream) {
            pa_stream_disconnect(stream);
            pa_stream_unref(stream);
        }
        if (context) {
            pa_context_disconnect(context);
            pa_context_unref(context);
        }
        pa_mainloop_free(loop);
    }

    // Connects, creates the stream, writes the whole tone at once and waits for it to drain. False
    // means the tone was not handed over, and Beep then falls back to the X bell. An object plays
    // one tone only, as the destructor releases a single stream and context.
    bool Play(DWORD frequency, DWORD duration)
    {
        // This one second covers both waits that follow, for the context and for the stream, not
        // each of them.
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
        if (!context || pa_context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return false;
        if (!RunUntil([&] { return pa_context_get_state(context) == PA_CONTEXT_READY; }))
            return false;
        constexpr unsigned rate = 44100;
        pa_sample_spec spec{PA_SAMPLE_S16LE, rate, 1};
        stream = pa_stream_new(context, "Beep", &spec, nullptr);
        if (!stream)
            return false;
        pa_buffer_attr buffer{};
        buffer.maxlength = static_cast<uint32_t>(-1);
        // 20 ms of 16-bit mono sound at 44100 Hz is 882 samples, or 1764 bytes. The fields set to
        // -1 leave the choice to the server.
        buffer.tlength = static_cast<uint32_t>(pa_usec_to_bytes(20000, &spec));
        buffer.prebuf = static_cast<uint32_t>(-1);
        buffer.minreq = static_cast<uint32_t>(-1);
        buffer.fragsize = static_cast<uint32_t>(-1);
        if (pa_stream_connect_playback(stream, nullptr, &buffer, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0)
            return false;
        if (!RunUntil([&] { return pa_stream_get_state(stream) == PA_STREAM_READY; }))
            return false;
        std::vector<int16_t> samples = ToneSamples(frequency, duration, rate);
        if (!samples.empty() &&
            pa_stream_write(stream, samples.data(), samples.size() * sizeof(int16_t), nullptr, 0, PA_SEEK_RELATIVE) < 0)
            return false;
        // A new deadline, since the first covered only the connection. For a 200 ms tone the wait
        // ends after 700 ms at most.
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(duration + 500);
        if (pa_operation* drain = pa_stream_drain(stream, nullptr, nullptr)) {
            // The result is ignored on purpose: the samples are already with the server, so a late
            // or broken drain still counts as played.
            RunUntil([&] { return pa_operation_get_state(drain) != PA_OPERATION_RUNNING; });
            pa_operation_unref(drain);
        }
        return true;
    }

private:
    // Runs the main loop until the condition holds. Returns false when the context or stream
    // fails, the deadline passes or the loop reports an error. The condition is tested first, so a
    // state already reached succeeds even after the deadline.
    template <typename Condition> bool RunUntil(Condition condition)
    {
        while (!condition()) {
            if (!PA_CONTEXT_IS_GOOD(pa_context_get_state(context)))
                return false;
            if (stream && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
                return false;
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            // Waits at most 20000 microseconds for events, so the deadline is checked again about
            // every 20 ms even when the server is silent.
            if (pa_mainloop_prepare(loop, 20000) < 0 || pa_mainloop_poll(loop) < 0 || pa_mainloop_dispatch(loop) < 0)
                return false;
        }
        return true;
    }

    pa_mainloop* loop;
    pa_context* context;
    pa_stream* stream = nullptr;
    std::chrono::steady_clock::time_point deadline;
};

// Uses a short-lived connection of its own to the default display; false if none can be opened.
bool RingXBell()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XBell(display, 0);
    XFlush(display);
    XCloseDisplay(display);
    return true;
}

}  // namespace

// The share mode, security attributes, file attributes and template handle are ignored. Only
// regular files are opened; the handle returned stays valid until CloseHandle.
HANDLE CreateFileA(LPCSTR fileName, DWORD desiredAccess, DWORD, SECURITY_ATTRIBUTES*, DWORD creationDisposition, DWORD,
                   HANDLE)
{
    bool valid = false;
    int flags = OpenFlagsFor(desiredAccess, creationDisposition, &valid);
    if (!fileName || !valid) {
        LastError = ERROR_INVALID_PARAMETER;
        return INVALID_HANDLE_VALUE;
    }
    // Must be asked before the old file is removed and before open creates one, because the final
    // error code depends on it.
    bool existed = access(fileName, F_OK) == 0;
    if (existed && creationDisposition == CREATE_ALWAYS)
        RemoveFileOthersCanWrite(fileName);
    // Not blocking: a FIFO must not hold the open (nor, later, a read).
    int fd = open(fileName, flags | O_NONBLOCK, CreatedFileMode);
    if (fd < 0) {
        LastError = ErrorFromErrno(errno);
        return INVALID_HANDLE_VALUE;
    }
    struct stat status { };
    // Folders and devices may open but are refused here. For a regular file the non-blocking flag,
    // needed only for the open, is taken off again.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        LastError = ERROR_ACCESS_DENIED;
        return INVALID_HANDLE_VALUE;
    }
    auto* file = new KernelFile{fd};
    {
        std::lock_guard<std::mutex> guard(OpenFilesLock);
        OpenFiles.insert(file);
    }
    // As on Windows, success can still carry ERROR_ALREADY_EXISTS, which tells the caller that the
    // file was there before.
    bool reopened = existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
    LastError = reopened ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS;
    return file;
}

// Reads until the buffer is full or the file ends. The end of the file is not an error: TRUE with
// fewer bytes, or 0. After a failure *bytesRead stays 0. Overlapped requests are refused.
BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, OVERLAPPED* overlapped)
{
    if (bytesRead)
        *bytesRead = 0;
    KernelFile* file = FileOf(handle);
    if (!file || overlapped || (!buffer && bytesToRead)) {
        LastError = file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
        return FALSE;
    }
    DWORD total = 0;
    while (total < bytesToRead) {
        ssize_t got = read(file->fd, static_cast<char*>(buffer) + total, bytesToRead - total);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            // The handle was found in the set, so EBADF here means that the file was not opened
            // for reading.
            LastError = errno == EBADF ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT;
            return FALSE;
        }
        if (got == 0)
            break;
        total += static_cast<DWORD>(got);
    }
    if (bytesRead)
        *bytesRead = total;
    return TRUE;
}

// Repeats write until all bytes are out, as one call may take only some of them. Unlike ReadFile,
// a failure still reports the bytes written before it.
BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, OVERLAPPED* overlapped)
{
    if (bytesWritten)
        *bytesWritten = 0;
    KernelFile* file = FileOf(handle);
    if (!file || overlapped || (!buffer && bytesToWrite)) {
        LastError = file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
        return FALSE;
    }
    DWORD total = 0;
    while (total < bytesToWrite) {
        ssize_t put = write(file->fd, static_cast<const char*>(buffer) + total, bytesToWrite - total);
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0) {
            LastError = errno == EBADF ? ERROR_ACCESS_DENIED : errno == ENOSPC ? ERROR_DISK_FULL : ERROR_WRITE_FAULT;
            if (bytesWritten)
                *bytesWritten = total;
            return FALSE;
        }
        total += static_cast<DWORD>(put);
    }
    if (bytesWritten)
        *bytesWritten = total;
    return TRUE;
}

BOOL CloseHandle(HANDLE handle)
{
    auto* file = static_cast<KernelFile*>(handle);
    {
        std::lock_guard<std::mutex> guard(OpenFilesLock);
        // Taking the handle out under the lock decides who closes it: of two closes of one handle,
        // the second finds nothing and gets ERROR_INVALID_HANDLE.
        if (!OpenFiles.erase(file)) {
            LastError = ERROR_INVALID_HANDLE;
            return FALSE;
        }
    }
    int result = close(file->fd);
    delete file;
    // On Linux the descriptor is gone even when close is interrupted, so EINTR counts as success
    // and close is not repeated.
    return result == 0 || errno == EINTR;
}

BOOL SetEndOfFile(HANDLE handle)
{
    KernelFile* file = FileOf(handle);
    if (!file) {
        LastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    // Moving by 0 only asks for the position. The file is cut there, or extended with zero bytes
    // if the position lies beyond its end.
    const off_t position = lseek(file->fd, 0, SEEK_CUR);
    if (position < 0 || ftruncate(file->fd, position) != 0) {
        LastError = ErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle)
{
    KernelFile* file = FileOf(handle);
    if (!file) {
        LastError = ERROR_INVALID_HANDLE;
        return FALSE;
    }
    if (fsync(file->fd) != 0) {
        LastError = ERROR_WRITE_FAULT;
        return FALSE;
    }
    return TRUE;
}

// Flags other than the two named here are refused. Both names must be on one file system, because
// rename does not copy.
BOOL MoveFileExA(LPCSTR existingFileName, LPCSTR newFileName, DWORD flags)
{
    if (!existingFileName || !newFileName || (flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))) {
        LastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && access(newFileName, F_OK) == 0) {
        LastError = ERROR_ALREADY_EXISTS;
        return FALSE;
    }
    if (rename(existingFileName, newFileName) != 0) {
        LastError = ErrorFromErrno(errno);
        return FALSE;
    }
    // The new name is an entry in its folder, so the folder is flushed to make the move last
    // through a crash. "a/b.txt" flushes "a", "b.txt" flushes "." and "/b.txt" flushes "/". If
    // this fails, the move itself has already been done.
    if (flags & MOVEFILE_WRITE_THROUGH) {
        const std::string name = newFileName;
        const std::size_t slash = name.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
        const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        const bool flushed = fd >= 0 && fsync(fd) == 0;
        if (fd >= 0)
            close(fd);
        if (!flushed) {
            LastError = ERROR_WRITE_FAULT;
            return FALSE;
        }
    }
    return TRUE;
}

DWORD GetFileSize(HANDLE handle, LPDWORD fileSizeHigh)
{
    KernelFile* file = FileOf(handle);
    struct stat status { };
    if (!file || fstat(file->fd, &status) != 0) {
        LastError = file ? ErrorFromErrno(errno) : ERROR_INVALID_HANDLE;
        return INVALID_FILE_SIZE;
    }
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (fileSizeHigh)
        *fileSizeHigh = static_cast<DWORD>(size >> 32);
    // The low half of a valid size can equal INVALID_FILE_SIZE, so a caller tells the two apart by
    // this cleared code. A 5 GiB file gives 1 in the high half and 1073741824 as the result.
    LastError = ERROR_SUCCESS;
    return static_cast<DWORD>(size);
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD moveMethod)
{
    KernelFile* file = FileOf(handle);
    // A method above FILE_END also lands on SEEK_END, but is refused before the value is used.
    const int whence = moveMethod == FILE_BEGIN ? SEEK_SET : moveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_END;
    if (!file || moveMethod > FILE_END) {
        LastError = file ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE;
        return INVALID_SET_FILE_POINTER;
    }
    // With a high half, the low half is taken as unsigned bits: -1 and -1 join to the 64-bit value
    // -1. Without one, distance keeps its sign, so -10 moves back by 10.
    const off_t offset =
        distanceHigh
            ? static_cast<off_t>(static_cast<std::uint64_t>(*distanceHigh) << 32 | static_cast<DWORD>(distance))
            : distance;
    const off_t position = lseek(file->fd, offset, whence);
    if (position < 0) {
        LastError = ErrorFromErrno(errno);
        return INVALID_SET_FILE_POINTER;
    }
    if (distanceHigh)
        *distanceHigh = static_cast<LONG>(position >> 32);
    LastError = ERROR_SUCCESS;
    return static_cast<DWORD>(position);
}

BOOL CreateDirectoryA(LPCSTR pathName, SECURITY_ATTRIBUTES* security)
{
    if (!pathName || security) {
        LastError = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    if (mkdir(pathName, CreatedFolderMode) != 0) {
        // These two codes mean something else for a folder than in ErrorFromErrno: ENOENT says
        // that a parent folder is missing.
        LastError = errno == EEXIST   ? ERROR_ALREADY_EXISTS
                    : errno == ENOENT ? ERROR_PATH_NOT_FOUND
                                      : ErrorFromErrno(errno);
        return FALSE;
    }
    return TRUE;
}

BOOL DeleteFileA(LPCSTR fileName)
{
    if (!fileName || unlink(fileName) != 0) {
        LastError = fileName ? ErrorFromErrno(errno) : ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    return TRUE;
}

DWORD GetLastError()
{
    return LastError;
}

void SetLastError(DWORD error)
{
    LastError = error;
}

LPSTR GetCommandLineA()
{
    // Built on the first call and kept, so the pointer stays valid and later calls return the same
    // text.
    static std::string line = BuildCommandLine();
    return line.data();
}

DWORD GetFullPathNameA(LPCSTR fileName, DWORD bufferLength, LPSTR buffer, LPSTR* filePart)
{
    std::error_code error;
    if (fileName == nullptr || fileName[0] == '\0') {
        LastError = ERROR_INVALID_PARAMETER;
        return 0;
    }
    // The path need not exist: "." and ".." are resolved in the text alone, without following
    // links.
    const std::filesystem::path full = std::filesystem::absolute(fileName, error).lexically_normal();
    if (error) {
        LastError = ErrorFromErrno(error.value());
        return 0;
    }
    const std::string text = full.string();
    // A buffer that is too small gets nothing, and the result counts the terminator; on success it
    // does not. "/tmp/a" needs 7 bytes: a buffer of 6 returns 7, one of 7 returns 6.
    if (buffer == nullptr || bufferLength < text.size() + 1)
        return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    if (filePart != nullptr)
        *filePart = buffer + text.rfind('/') + 1;
    return static_cast<DWORD>(text.size());
}

// Changes the folder for the whole process, and with it what relative names mean in the other
// calls here.
BOOL SetCurrentDirectoryA(LPCSTR pathName)
{
    if (!pathName || chdir(pathName) != 0) {
        LastError = pathName ? ErrorFromErrno(errno) : ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    return TRUE;
}

// On the user-interface thread the screen goes on meanwhile (the module
// installer waits inside the service scan).
void Sleep(DWORD milliseconds)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // False means there is no screen to keep up on this thread, and one plain sleep does.
    if (!KeepScreen()) {
        std::this_thread::sleep_until(end);
        return;
    }
    // The end is fixed beforehand, so time spent in KeepScreen counts as part of the sleep. The
    // last slice is cut to the end to avoid sleeping too long.
    for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
        std::this_thread::sleep_until(std::min(end, now + std::chrono::milliseconds(ScreenKeepingSlice)));
        KeepScreen();
    }
}

// Blocks for about the length of the tone whichever way it sounds. The observer is loaded once, so
// the pointer tested is the one called.
BOOL Beep(DWORD frequency, DWORD duration)
{
    if (BeepObserver observer = CurrentBeepObserver.load())
        observer(frequency, duration);
    if (ToneOnSoundServer().Play(frequency, duration))
        return TRUE;
    bool rang = RingXBell();
    // The bell request returns at once, so the tone's length is waited out here, even when no bell
    // could ring.
    Sleep(duration);
    return rang ? TRUE : FALSE;
}

// Only the program itself, asked for with a null name, has a handle; any named module gives null.
HMODULE GetModuleHandleA(LPCSTR moduleName)
{
    return moduleName ? nullptr : &ProcessModule;
}

void SetBeepObserver(BeepObserver observer)
{
    CurrentBeepObserver.store(observer);
}
