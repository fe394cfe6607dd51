// QueryInterface written from the list of the interfaces an object answers.
#pragma once

#include "platform/com/com.h"

#include <initializer_list>

// One interface an object answers: its IID and the object as that interface.
struct InterfaceEntry {
    const IID& iid;
    IUnknown* object;
};

// Hands out the interface whose IID is asked for, with a reference added
// through it; IID_IUnknown is answered with the first interface listed.
// E_POINTER without a place for it; else E_NOINTERFACE, the place emptied.
inline HRESULT AnswerQueryInterface(REFIID iid, void** object, std::initializer_list<InterfaceEntry> interfaces)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    for (const InterfaceEntry& entry : interfaces) {
        if (entry.iid == iid || (iid == IID_IUnknown && &entry == interfaces.begin())) {
            entry.object->AddRef();
            *object = entry.object;
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}
