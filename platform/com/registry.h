// The class registry of the COM runtime: which module file serves which class.
//
// The registry is a plain-text file, one line per class:
//     {E436EBB3-524F-11CE-9F53-0020AF0BA770} /absolute/path/of/module.ax
// Writers take an exclusive lock (flock on a lock file beside it), read the
// file, and replace it atomically (temporary file in the same folder, then
// rename), so a crash never leaves it half written and two writers never lose
// each other's lines. Readers take no lock: they always see a whole file.
//
// Built-in classes are served by functions of the running process and are
// looked up before the registry files: the user's, then the one installed
// with the program (read-only, made when it is installed).
#pragma once

#include "platform/com/com.h"

#include <string>
#include <string_view>
#include <vector>

// $QUOVANEL_CLASSES when set and not empty, else $XDG_CONFIG_HOME/quovanel/classes
// (when XDG_CONFIG_HOME is an absolute path), else ~/.config/quovanel/classes.
std::string ClassRegistryPath();

// Records clsid -> module path, replacing an earlier line of the class. The
// path must be absolute and free of control characters (E_INVALIDARG); E_FAIL
// when the file cannot be written.
HRESULT RegisterClassModule(REFCLSID clsid, const std::string& absoluteModulePath);
// Removes the class's line; S_OK also when there was none; E_FAIL when the
// file cannot be written.
HRESULT UnregisterClassModule(REFCLSID clsid);

struct ClassRegistryEntry {
    CLSID clsid;
    std::string modulePath;
};

// One line, without its line feed. Accepts exactly "{GUID} /path": a braced
// GUID, one blank, an absolute path without control characters.
bool ParseClassRegistryLine(std::string_view line, ClassRegistryEntry* entry);
// Every well-formed line of a registry file's text; malformed lines are skipped.
std::vector<ClassRegistryEntry> ParseClassRegistry(std::string_view text);
// The module of the class: the user's registry's line for it (the last one,
// should there be several), else that of the registry installed with the
// program, "classes" beside the file the process runs. registryPath, when
// given, receives the file the line came from. A registry file is read again
// only when it has changed; one larger than 1 MiB or other than a regular file
// is not read (said on stderr).
bool FindClassModule(REFCLSID clsid, std::string* modulePath, std::string* registryPath = nullptr);

// A class served inside this process. A later registration of the same class
// replaces the earlier one; a null create function removes the class.
using BuiltinClassCreate = HRESULT (*)(REFIID riid, void** object);
void RegisterBuiltinClass(REFCLSID clsid, BuiltinClassCreate create);

// The absolute path of the shared object (or program) that holds the address;
// empty when it cannot be told. Modules pass an address of their own to find
// the path to record in DllRegisterServer.
std::string ModulePathOf(const void* addressInModule);
