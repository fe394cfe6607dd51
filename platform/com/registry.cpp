#include "platform/com/registry.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

namespace {

constexpr std::size_t GuidTextLength = 38;  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
constexpr std::size_t MaxModulePath = PATH_MAX;
constexpr std::uintmax_t MaxRegistryBytes = 1 << 20;  // thousands of classes
constexpr char InstalledRegistryName[] = "classes";

// Checks the text only, not whether the file exists. A line feed in a path would split its
// registry line in two, hence the ban on control characters. The bytes are taken as unsigned so
// that those above 0x7F, as in UTF-8 names, don't compare as negative and fail.
bool IsAbsoluteCleanPath(std::string_view path)
{
    if (path.empty() || path.size() > MaxModulePath || path.front() != '/')
        return false;
    for (unsigned char c : path)
        if (c < 0x20 || c == 0x7F)
            return false;
    return true;
}

// A HOME that is unset or relative is passed over for the user's entry in the password database;
// the root folder is the last resort.
std::string HomeDirectory()
{
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    const passwd* user = getpwuid(getuid());
    if (user != nullptr && user->pw_dir != nullptr)
        return user->pw_dir;
    return "/";
}

// "/a/classes" gives "/a", "/classes" gives "/", and "classes" gives ".".
std::string FolderOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// mkdir -p; existing folders are fine.
bool MakeFolders(const std::string& folder)
{
    std::string partial;
    std::size_t at = 0;
    while (at != std::string::npos) {
        const std::size_t next = folder.find('/', at + 1);
        partial = folder.substr(0, next);
        at = next;
        if (partial.empty() || partial == "/")
            continue;
        if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info { };
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Reads a registry file of at most MaxRegistryBytes that is a regular file
// (a FIFO must not block, a device not be read without end). False with errno
// set when it cannot be read: ENOENT for none, EFBIG for one too large,
// EINVAL for anything but a regular file.
bool ReadRegistryFile(const std::string& path, std::string* text)
{
    text->clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct stat file { };
    int error = 0;
    if (fstat(fd, &file) != 0)
        error = errno;
    else if (!S_ISREG(file.st_mode))
        error = EINVAL;
    else if (static_cast<std::uintmax_t>(file.st_size) > MaxRegistryBytes)
        error = EFBIG;
    char buffer[4096];
    while (error == 0) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            error = errno;
        if (got <= 0)
            break;
        text->append(buffer, static_cast<std::size_t>(got));
        if (text->size() > MaxRegistryBytes)  // grown since fstat
            error = EFBIG;
    }
    close(fd);
    errno = error;
    return error == 0;
}

// What a registry file held when it was last read, kept for as long as the file
// stays the same one (device, inode, size, modification and change times, taken
// before the read): a lookup reads it again only when it has changed. Modules
// by class id, the last line of a class winning.
struct ClassIdOrder {
    bool operator()(const CLSID& a, const CLSID& b) const { return std::memcmp(&a, &b, sizeof(CLSID)) < 0; }
};

struct RegistryReading {
    bool read = false;
    struct stat identity { };
    std::map<CLSID, std::string, ClassIdOrder> modules;
};

std::mutex ReadingsLock;
std::map<std::string, RegistryReading> Readings;  // by path; guarded by ReadingsLock

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

void SayRegistryRefused(const std::string& path, int error)
{
    std::fprintf(stderr, "class registry %s: not read: %s\n", path.c_str(),
                 error == EFBIG    ? ("larger than " + std::to_string(MaxRegistryBytes) + " bytes").c_str()
                 : error == EINVAL ? "not a regular file"
                                   : std::strerror(error));
}

// The registry file's module of the class now, from the last reading when the
// file has not changed since. A registry that is too large or not a regular
// file is refused, said once on stderr for each change.
bool FindInRegistry(const std::string& path, REFCLSID clsid, std::string* modulePath)
{
    std::lock_guard<std::mutex> guard(ReadingsLock);
    RegistryReading& reading = Readings[path];
    struct stat now { };
    if (stat(path.c_str(), &now) != 0) {
        reading = RegistryReading{};
        return false;
    }
    if (!reading.read || !SameFile(reading.identity, now)) {
        std::string text;
        const bool read = ReadRegistryFile(path, &text);
        const int error = errno;
        reading = RegistryReading{true, now, {}};
        for (const ClassRegistryEntry& entry : ParseClassRegistry(text))
            reading.modules[entry.clsid] = entry.modulePath;
        if (!read && error != ENOENT)
            SayRegistryRefused(path, error);
    }
    const auto found = reading.modules.find(clsid);
    if (found == reading.modules.end())
        return false;
    *modulePath = found->second;
    return true;
}

// The registry installed with the program: "classes" in the folder of the
// file the process runs (the program and the tools installed beside it).
std::string InstalledClassRegistryPath()
{
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return std::string();
    return FolderOf(std::string(path, static_cast<std::size_t>(length))) + "/" + InstalledRegistryName;
}

bool WriteAll(int fd, const std::string& text)
{
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t put = write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        // write may take only part of the text; the next turn goes on from there.
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Replaces the file's content atomically: a temporary file in the same
// folder, flushed to disk, then renamed over the old one.
bool ReplaceFile(const std::string& path, const std::string& text)
{
    // The same folder keeps both names on one file system, which rename requires.
    std::string temporary = FolderOf(path) + "/.classes.XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // mkostemp creates the file for its owner alone, so reading is opened to others here. The
    // flush comes before the rename so that the new name doesn't reach disk ahead of its content.
    const bool written = WriteAll(fd, text) && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    // close stands first so that it runs even after a failed write; the rename is tried only when
    // everything before it succeeded.
    if (close(fd) != 0 || !written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// Reads the registry, drops the class's lines, adds newPath for it when not
// empty, and writes the result back, all under the writers' lock.
HRESULT RewriteRegistry(REFCLSID clsid, const std::string& newPath)
{
    const std::string path = ClassRegistryPath();
    if (!MakeFolders(FolderOf(path)))
        return E_FAIL;
    const int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0)
        return E_FAIL;
    while (flock(lock, LOCK_EX) != 0) {
        if (errno != EINTR) {
            close(lock);
            return E_FAIL;
        }
    }
    // A missing file, or something other than a regular file (a FIFO, a link
    // to a device), is an empty registry that the rename replaces; one that
    // cannot be read, or is too large, is left alone rather than replaced by a
    // registry that lost its lines.
    std::string text;
    if (!ReadRegistryFile(path, &text) && errno != ENOENT && errno != EINVAL) {
        flock(lock, LOCK_UN);
        close(lock);
        return E_FAIL;
    }
    std::string result;
    for (const ClassRegistryEntry& entry : ParseClassRegistry(text))
        if (entry.clsid != clsid)
            result += GuidToString(entry.clsid) + " " + entry.modulePath + "\n";
    if (!newPath.empty())
        result += GuidToString(clsid) + " " + newPath + "\n";
    const bool replaced = ReplaceFile(path, result);
    flock(lock, LOCK_UN);
    close(lock);
    return replaced ? S_OK : E_FAIL;
}

}  // namespace

std::string ClassRegistryPath()
{
    const char* overridden = std::getenv("QUOVANEL_CLASSES");
    if (overridden != nullptr && overridden[0] != '\0')
        return overridden;
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules say.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return std::string(config) + "/quovanel/classes";
    return HomeDirectory() + "/.config/quovanel/classes";
}

HRESULT RegisterClassModule(REFCLSID clsid, const std::string& absoluteModulePath)
{
    if (!IsAbsoluteCleanPath(absoluteModulePath))
        return E_INVALIDARG;
    return RewriteRegistry(clsid, absoluteModulePath);
}

HRESULT UnregisterClassModule(REFCLSID clsid)
{
    // The empty path makes the rewrite drop the class without adding a line.
    return RewriteRegistry(clsid, std::string());
}

bool ParseClassRegistryLine(std::string_view line, ClassRegistryEntry* entry)
{
    // The shortest line has 40 characters: 38 for the GUID, the blank and "/". Testing the length
    // first keeps the indexes after it in range.
    if (line.size() < GuidTextLength + 2 || line[0] != '{' || line[GuidTextLength - 1] != '}' ||
        line[GuidTextLength] != ' ')
        return false;
    CLSID clsid{};
    if (!GuidFromString(std::string(line.substr(0, GuidTextLength)), &clsid))
        return false;
    // Everything after the blank belongs to the path, further blanks included.
    const std::string_view path = line.substr(GuidTextLength + 1);
    if (!IsAbsoluteCleanPath(path))
        return false;
    entry->clsid = clsid;
    entry->modulePath = std::string(path);
    return true;
}

std::vector<ClassRegistryEntry> ParseClassRegistry(std::string_view text)
{
    std::vector<ClassRegistryEntry> entries;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        ClassRegistryEntry entry;
        if (ParseClassRegistryLine(line, &entry))
            entries.push_back(std::move(entry));
        // A last line without a line feed has been parsed by now and ends the loop.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return entries;
}

bool FindClassModule(REFCLSID clsid, std::string* modulePath, std::string* registryPath)
{
    for (const std::string& path : {ClassRegistryPath(), InstalledClassRegistryPath()}) {
        if (!path.empty() && FindInRegistry(path, clsid, modulePath)) {
            if (registryPath != nullptr)
                *registryPath = path;
            return true;
        }
    }
    return false;
}

std::string ModulePathOf(const void* addressInModule)
{
    Dl_info info{};
    if (dladdr(addressInModule, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == '\0')
        return std::string();
    char resolved[PATH_MAX];
    // Makes a relative name absolute and resolves links; LoadModule refuses a path whose last part
    // is a symbolic link.
    if (realpath(info.dli_fname, resolved) == nullptr)
        return std::string();
    return resolved;
}
