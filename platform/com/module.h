// Support code for class modules: shared objects whose classes CoCreateInstance
// creates once the module is in the class registry.
//
// A module lists its classes and lets the macro define its three exports:
//
//     const ModuleClass ReceiverClasses[] = {
//         {&CLSID_MulticastReceiver, CreateObjectOf<MulticastReceiver>},
//     };
//     QUOVANEL_MODULE_EXPORTS(ReceiverClasses)
//
// DllRegisterServer records each class id with the module's absolute path
// (found from the table's own address), DllUnregisterServer removes them, and
// DllGetClassObject hands out a class factory over the create function.
#pragma once

#include "platform/com/com.h"
#include "platform/com/com_ptr.h"
#include "platform/com/registry.h"

#include <iterator>
#include <new>

struct ModuleClass {
    const CLSID* clsid;
    BuiltinClassCreate create;
};

// Creates a T, whose reference count starts at 1, and hands out the interface
// asked for; the caller's reference is then the only one.
template <class T> HRESULT CreateObjectOf(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    auto created = ComPtr<T>::Adopt(new (std::nothrow) T());
    return created ? created->QueryInterface(riid, object) : E_OUTOFMEMORY;
}

HRESULT ModuleGetClassObject(const ModuleClass* classes, std::size_t count, REFCLSID clsid, REFIID riid, void** object);
HRESULT ModuleRegisterServer(const ModuleClass* classes, std::size_t count);
HRESULT ModuleUnregisterServer(const ModuleClass* classes, std::size_t count);

#define QUOVANEL_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

#define QUOVANEL_MODULE_EXPORTS(classes)                                                                               \
    QUOVANEL_MODULE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)                       \
    {                                                                                                                  \
        return ModuleGetClassObject(classes, std::size(classes), clsid, riid, object);                                 \
    }                                                                                                                  \
    QUOVANEL_MODULE_EXPORT HRESULT DllRegisterServer()                                                                 \
    {                                                                                                                  \
        return ModuleRegisterServer(classes, std::size(classes));                                                      \
    }                                                                                                                  \
    QUOVANEL_MODULE_EXPORT HRESULT DllUnregisterServer()                                                               \
    {                                                                                                                  \
        return ModuleUnregisterServer(classes, std::size(classes));                                                    \
    }
