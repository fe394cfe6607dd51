// COM interfaces are owned references, released once by their holder:
// ComPtr is that holder. A copy adds a reference, a move hands it over, and
// the holder releases what it holds when it is reset, given something else or
// destroyed. put() is the place for an out-parameter (CoCreateInstance,
// QueryInterface, EnumPins...): whatever was held is released first.
#pragma once

#include "platform/com/com.h"

#include <cstddef>
#include <utility>

template <typename Interface> class ComPtr {
public:
    ComPtr() = default;
    ComPtr(std::nullptr_t) { }
    // Holds a reference of its own to `pointer` (adds one).
    explicit ComPtr(Interface* pointer)
        : pointer_(pointer)
    {
        if (pointer_ != nullptr)
            pointer_->AddRef();
    }
    ComPtr(const ComPtr& other)
        : ComPtr(other.pointer_)
    { }
    ComPtr(ComPtr&& other) noexcept
        : pointer_(std::exchange(other.pointer_, nullptr))
    { }
    ComPtr& operator=(ComPtr other) noexcept
    {
        std::swap(pointer_, other.pointer_);
        return *this;
    }
    ~ComPtr() { reset(); }

    // Takes over a reference the caller owns (one an out-parameter gave it).
    static ComPtr Adopt(Interface* pointer)
    {
        ComPtr held;
        held.pointer_ = pointer;
        return held;
    }

    void reset()
    {
        if (Interface* pointer = std::exchange(pointer_, nullptr))
            pointer->Release();
    }
    Interface** put()
    {
        reset();
        return &pointer_;
    }
    // put() for the calls that take void** (QueryInterface, CoCreateInstance).
    void** put_void() { return reinterpret_cast<void**>(put()); }
    // Hands the reference over to the caller, who releases it.
    Interface* detach() { return std::exchange(pointer_, nullptr); }

    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }
    // Holders are equal when they hold the same object (or both nothing).
    friend bool operator==(const ComPtr& held, std::nullptr_t) { return held.pointer_ == nullptr; }
    friend bool operator==(const ComPtr& held, const ComPtr& other) { return held.pointer_ == other.pointer_; }

    // QueryInterface of the held object for another interface, into `other`
    // (emptied first); E_POINTER when nothing is held.
    template <typename Other> HRESULT As(REFIID iid, ComPtr<Other>* other) const
    {
        void** place = other->put_void();
        return pointer_ != nullptr ? pointer_->QueryInterface(iid, place) : E_POINTER;
    }

private:
    Interface* pointer_ = nullptr;
};
