// A class module for the runtime tests, written with the module support code.
#include "platform/com/module.h"
#include "tests/platform/com/test_object.h"

#include <atomic>

namespace {

// Counts the TestObject instances of both template values together: constructors add, destructors
// subtract, and the exported TestModuleLiveObjects reports the sum, so a caller can see whether
// its releases really destroyed the objects.
std::atomic<int> LiveObjects{0};

template <int V> class TestObject final : public ITestObject {
public:
    TestObject() { ++LiveObjects; }
    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        if (riid == IID_IUnknown || riid == IID_ITestObject) {
            *object = static_cast<ITestObject*>(this);
            // The pointer handed out carries its own reference, which the caller must release.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++references_; }
    STDMETHOD_(ULONG, Release)() override
    {
        // Keep the decremented value in a local: after delete this the member can no longer be
        // read.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHOD_(int, Value)() override { return V; }

private:
    // Private, so an object can end only through Release.
    ~TestObject() { --LiveObjects; }
    // Starts at one: the creator already holds a reference.
    std::atomic<ULONG> references_{1};
};

const ModuleClass TestClasses[] = {
    {&CLSID_TestObject, CreateObjectOf<TestObject<42>>},
    {&CLSID_SecondTestObject, CreateObjectOf<TestObject<7>>},
};

}  // namespace

QUOVANEL_MODULE_EXPORTS(TestClasses)

QUOVANEL_MODULE_EXPORT int TestModuleLiveObjects()
{
    return LiveObjects;
}
