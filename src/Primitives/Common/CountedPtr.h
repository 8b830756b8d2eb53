#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

// Shared-ownership pointers whose count lives in a block of its own, so any polymorphic object
// can be held without knowing it is counted. CmCountedPtrTSFast counts atomically: copies of one
// pointer may be made and released on different threads (each pointer object itself belongs to
// one thread). CmCountedPtr counts plainly and stays on one thread or under its owner's lock.
// The object is deleted through its virtual destructor by the release that ends the count.
namespace NmCountedPtr
{
struct CmReferenceCount
{
    uint32_t m_count = 1;
};

namespace NmDetail
{
struct SmAtomicCounting
{
    using Count = std::atomic<uint32_t>;
    static void Add(Count& c) { c.fetch_add(1, std::memory_order_seq_cst); }
    static bool ReleaseIsLast(Count& c) { return c.fetch_sub(1, std::memory_order_seq_cst) == 1; }
    static uint32_t Read(const Count& c) { return c.load(std::memory_order_relaxed); }
};

struct SmPlainCounting
{
    using Count = CmReferenceCount;
    static void Add(Count& c) { ++c.m_count; }
    static bool ReleaseIsLast(Count& c) { return --c.m_count == 0; }
    static uint32_t Read(const Count& c) { return c.m_count; }
};

template <class T, class Counting> class CmCountedPtrBase
{
    using Count = typename Counting::Count;
    template <class, class> friend class CmCountedPtrBase;

public:
    // Holds nothing; no count is allocated.
    CmCountedPtrBase()
        : m_count(nullptr)
        , m_object(nullptr)
    {
    }
    explicit CmCountedPtrBase(T* object)
        : m_count(new Count{1})
        , m_object(object)
    {
    }
    CmCountedPtrBase(const CmCountedPtrBase& other)
        : m_count(other.m_count)
        , m_object(other.m_object)
    {
        AddReference();
    }
    // Shares the count of a pointer to a derived type.
    template <class U>
    CmCountedPtrBase(const CmCountedPtrBase<U, Counting>& other)
        : m_count(other.m_count)
        , m_object(other.m_object)
    {
        AddReference();
    }
    CmCountedPtrBase(CmCountedPtrBase&& other) noexcept
        : m_count(std::exchange(other.m_count, nullptr))
        , m_object(std::exchange(other.m_object, nullptr))
    {
    }
    ~CmCountedPtrBase() { Release(); }

    CmCountedPtrBase& operator=(const CmCountedPtrBase& other)
    {
        if (this == &other)
            return *this;
        Release();
        m_count = other.m_count;
        m_object = other.m_object;
        AddReference();
        return *this;
    }
    CmCountedPtrBase& operator=(CmCountedPtrBase&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            m_count = std::exchange(other.m_count, nullptr);
            m_object = std::exchange(other.m_object, nullptr);
        }
        return *this;
    }

    // Holds `object` with a new count, unless it is the object held already.
    void Reset(T* object)
    {
        if (m_count != nullptr && object == m_object)
            return;
        Release();
        m_count = new Count{1};
        m_object = object;
    }

    // Gives up this reference; the last one frees the count and deletes the object.
    void Release()
    {
        if (m_count == nullptr && m_object == nullptr)
            return;
        if (m_count != nullptr && Counting::ReleaseIsLast(*m_count))
        {
            delete m_count;
            delete m_object;
        }
        m_count = nullptr;
        m_object = nullptr;
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    uint32_t GetReferenceCount() const { return m_count != nullptr ? Counting::Read(*m_count) : 0; }

    friend bool operator==(const CmCountedPtrBase& a, const CmCountedPtrBase& b) { return a.m_object == b.m_object; }

private:
    void AddReference()
    {
        if (m_count != nullptr)
            Counting::Add(*m_count);
    }

    Count* m_count;
    T* m_object;
};
} // namespace NmDetail

template <class T> using CmCountedPtrTSFast = NmDetail::CmCountedPtrBase<T, NmDetail::SmAtomicCounting>;

template <class T> using CmCountedPtr = NmDetail::CmCountedPtrBase<T, NmDetail::SmPlainCounting>;
} // namespace NmCountedPtr
