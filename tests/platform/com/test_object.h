// The class the test module serves.
#pragma once

#include "platform/com/com.h"

struct ITestObject : IUnknown {
    STDMETHOD_(int, Value)() = 0;

protected:
    ~ITestObject() = default;
};

inline const CLSID CLSID_TestObject = {0x5A0C3E41, 0x9B7D, 0x4E2F, {0x8C, 0x11, 0x6D, 0x20, 0x4B, 0x93, 0xE7, 0x05}};
inline const CLSID CLSID_SecondTestObject = {
    0x5A0C3E42, 0x9B7D, 0x4E2F, {0x8C, 0x11, 0x6D, 0x20, 0x4B, 0x93, 0xE7, 0x05}};
inline const IID IID_ITestObject = {0x5A0C3E4F, 0x9B7D, 0x4E2F, {0x8C, 0x11, 0x6D, 0x20, 0x4B, 0x93, 0xE7, 0x05}};

// Exported by the test module besides the three module entry points.
using TestModuleLiveObjectsFunction = int (*)();
