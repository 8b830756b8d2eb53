#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

// The component-object basics the graphics stand-ins are called through: result codes, interface
// identifiers and the reference-counted base interface. Objects are created by the stand-in's
// entry points and live until their last reference is released; interfaces are reached from one
// another with QueryInterface, as on the system the media code was written for.

using HRESULT = int32_t;
using ULONG = uint32_t;
using UINT = uint32_t;
using INT = int32_t;
using LONG = int32_t;
using DWORD = uint32_t;
using BOOL = int32_t;
using SIZE_T = size_t;
using WCHAR = char16_t;
using HANDLE = void*;
using HMODULE = void*;
using HMONITOR = void*;
using HWND = void*;

constexpr HRESULT MakeHresult(uint32_t code)
{
    return static_cast<HRESULT>(code);
}

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001);
constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002);
constexpr HRESULT E_POINTER = MakeHresult(0x80004003);
constexpr HRESULT E_FAIL = MakeHresult(0x80004005);
constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000E);
constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057);

constexpr bool SUCCEEDED(HRESULT result)
{
    return result >= 0;
}

constexpr bool FAILED(HRESULT result)
{
    return result < 0;
}

struct RECT
{
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

struct GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];

    friend bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
};
using IID = GUID;
using REFIID = const IID&;

// Every interface names its identifier as the static member Iid.
struct IUnknown
{
    static constexpr IID Iid = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

    // S_OK and a new reference in *object, or E_NOINTERFACE and null.
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    // The object goes with its last reference.
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

// The reference count of a stand-in object that goes with its last reference, for the objects
// that need nothing more of AddRef and Release; `Interfaces` are the interfaces it implements.
template <class... Interfaces> class CmComObject : public Interfaces...
{
public:
    ULONG AddRef() override { return ++m_references; }
    ULONG Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }

protected:
    CmComObject() = default;
    ~CmComObject() override = default;

private:
    std::atomic<ULONG> m_references{1};
};
