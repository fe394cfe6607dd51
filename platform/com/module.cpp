/*
 * Serves a module's COM entry points from a table that pairs class ids with create functions. A
 * class request finds its entry and wraps the create function in a new factory, whose
 * CreateInstance then calls it. Registration and its removal walk the same table.
 */
#include "platform/com/module.h"

#include "platform/com/com_ptr.h"
#include "platform/com/query_interface.h"

#include <atomic>

namespace {

// A class factory over one create function; created per request.
class ModuleClassFactory final : public IClassFactory {
public:
    explicit ModuleClassFactory(BuiltinClassCreate create)
        : create_(create)
    { }

    STDMETHOD(QueryInterface)(REFIID riid, void** object) override
    {
        return AnswerQueryInterface(riid, object, {{IID_IClassFactory, this}});
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++references_; }
    STDMETHOD_(ULONG, Release)() override
    {
        // The count is kept in a local because references_ must not be read once the object has
        // deleted itself.
        const ULONG left = --references_;
        if (left == 0)
            delete this;
        return left;
    }
    STDMETHOD(CreateInstance)(IUnknown* outer, REFIID riid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        return create_(riid, object);
    }
    // Modules are never unloaded, so there is nothing to lock.
    STDMETHOD(LockServer)(BOOL) override { return S_OK; }

private:
    // Private, so that the factory can only be destroyed through Release.
    ~ModuleClassFactory() = default;

    BuiltinClassCreate create_;
    std::atomic<ULONG> references_{1};
};

}  // namespace

HRESULT ModuleGetClassObject(const ModuleClass* classes, std::size_t count, REFCLSID clsid, REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    for (std::size_t i = 0; i < count; ++i) {
        if (*classes[i].clsid != clsid)
            continue;
        // The factory starts with one reference, which Adopt takes over without adding another. It
        // is released on return, so a factory whose QueryInterface fails is destroyed here, and
        // otherwise the caller's reference keeps it alive.
        auto factory = ComPtr<IClassFactory>::Adopt(new (std::nothrow) ModuleClassFactory(classes[i].create));
        if (!factory)
            return E_OUTOFMEMORY;
        return factory->QueryInterface(riid, object);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT ModuleRegisterServer(const ModuleClass* classes, std::size_t count)
{
    const std::string path = ModulePathOf(classes);
    if (path.empty())
        return E_FAIL;
    // Stops at the first failure; classes entered before it stay registered.
    for (std::size_t i = 0; i < count; ++i) {
        const HRESULT hr = RegisterClassModule(*classes[i].clsid, path);
        if (FAILED(hr))
            return hr;
    }
    return S_OK;
}

// Unlike registration, goes on past a failure so that the other classes are still removed; if the
// first and third fail, the third's code is returned.
HRESULT ModuleUnregisterServer(const ModuleClass* classes, std::size_t count)
{
    HRESULT result = S_OK;
    for (std::size_t i = 0; i < count; ++i) {
        const HRESULT hr = UnregisterClassModule(*classes[i].clsid);
        if (FAILED(hr))
            result = hr;
    }
    return result;
}
