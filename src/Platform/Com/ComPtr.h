#pragma once

#include "Platform/Com/Com.h"

#include <utility>

namespace NmPlatform
{
// One counted reference to a component object, released when the pointer goes or is reset.
// Copies add a reference. Used by one thread at a time; the object itself may be shared.
template <class T> class CmComPtr
{
public:
    CmComPtr() = default;
    CmComPtr(std::nullptr_t) {}
    // Adds a reference to `object`.
    CmComPtr(T* object)
        : m_object(object)
    {
        if (m_object != nullptr)
            m_object->AddRef();
    }
    CmComPtr(const CmComPtr& other)
        : CmComPtr(other.m_object)
    {
    }
    CmComPtr(CmComPtr&& other) noexcept
        : m_object(std::exchange(other.m_object, nullptr))
    {
    }
    CmComPtr& operator=(CmComPtr other) noexcept
    {
        std::swap(m_object, other.m_object);
        return *this;
    }
    ~CmComPtr() { Reset(); }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    explicit operator bool() const { return m_object != nullptr; }

    // Releases the reference held and gives the address for a call that returns a new one.
    T** ReleaseAndGetAddressOf()
    {
        Reset();
        return &m_object;
    }
    void Reset()
    {
        if (T* object = std::exchange(m_object, nullptr))
            object->Release();
    }
    // Takes over a reference the caller owns.
    void Attach(T* object)
    {
        Reset();
        m_object = object;
    }
    // Hands the reference to the caller.
    T* Detach() { return std::exchange(m_object, nullptr); }

    // QueryInterface for U into `target`.
    template <class U> HRESULT As(CmComPtr<U>& target) const
    {
        if (m_object == nullptr)
            return E_POINTER;
        return m_object->QueryInterface(U::Iid, reinterpret_cast<void**>(target.ReleaseAndGetAddressOf()));
    }

    friend bool operator==(const CmComPtr& a, const CmComPtr& b) { return a.m_object == b.m_object; }

private:
    T* m_object = nullptr;
};
} // namespace NmPlatform
