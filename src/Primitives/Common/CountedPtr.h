#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

// Shared-ownership pointers whose count lives in a block of its own, so any polymorphic object
// can be held without knowing it is counted; Make builds the object in the count's allocation,
// one allocation instead of two. CmCountedPtrTSFast counts atomically: copies of one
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
    // A count of one that a holder reads is its own reference and no one else's: a reference
    // is only ever made by copying a pointer that holds one, the caller's pointer is the only
    // such pointer, and no other thread may touch it. Nothing can raise the count meanwhile, so
    // the last release ends the object without writing the count. The acquire load pairs with
    // the decrements of the holders that left before (each a release), so all their uses of the
    // object happen before it ends.
    static bool ReleaseIsLast(Count& c)
    {
        return c.load(std::memory_order_acquire) == 1 || c.fetch_sub(1, std::memory_order_seq_cst) == 1;
    }
    static uint32_t Read(const Count& c) { return c.load(std::memory_order_relaxed); }
};

struct SmPlainCounting
{
    using Count = CmReferenceCount;
    static void Add(Count& c) { ++c.m_count; }
    static bool ReleaseIsLast(Count& c) { return --c.m_count == 0; }
    static uint32_t Read(const Count& c) { return c.m_count; }
};

// The count, and how to end the object and the allocations behind it. Each way of making a
// pointer brings its own ending, so the last release never asks which way it was.
template <class Count> struct SmCountBlock
{
    explicit SmCountBlock(void (*destroy)(SmCountBlock*))
        : m_count{1}
        , m_destroy(destroy)
    {
    }
    Count m_count;
    void (*const m_destroy)(SmCountBlock*);
};

template <class T, class Counting> class CmCountedPtrBase
{
    using Block = SmCountBlock<typename Counting::Count>;
    template <class, class> friend class CmCountedPtrBase;

    // An object from elsewhere, deleted as the pointer's own type.
    struct SmSeparateBlock : Block
    {
        explicit SmSeparateBlock(T* object)
            : Block(&Destroy)
            , m_object(object)
        {
        }
        static void Destroy(Block* block)
        {
            auto* separate = static_cast<SmSeparateBlock*>(block);
            T* object = separate->m_object;
            delete separate;
            delete object;
        }
        T* m_object;
    };

    // The object lives in the count's allocation and ends as what it was made as.
    template <class U> struct SmJoinedBlock : Block
    {
        template <class... Arguments>
        explicit SmJoinedBlock(Arguments&&... arguments)
            : Block(&Destroy)
            , m_object(std::forward<Arguments>(arguments)...)
        {
        }
        static void Destroy(Block* block) { delete static_cast<SmJoinedBlock*>(block); }
        U m_object;
    };

    // As above, with a copy of some bytes right behind the object, which is built over them.
    template <class U> struct SmJoinedBytesBlock : Block
    {
        template <class... Arguments>
        SmJoinedBytesBlock(const uint8_t* bytes, uint64_t size, Arguments&&... arguments)
            : Block(&Destroy)
            , m_object(bytes, size, std::forward<Arguments>(arguments)...)
        {
        }
        static void Destroy(Block* block)
        {
            auto* joined = static_cast<SmJoinedBytesBlock*>(block);
            joined->~SmJoinedBytesBlock();
            ::operator delete(joined);
        }
        static uint8_t* Bytes(void* room) { return static_cast<uint8_t*>(room) + sizeof(SmJoinedBytesBlock); }
        U m_object;
    };

public:
    // Holds nothing; no count is allocated.
    CmCountedPtrBase()
        : m_count(nullptr)
        , m_object(nullptr)
    {
    }
    explicit CmCountedPtrBase(T* object)
        : m_count(new SmSeparateBlock(object))
        , m_object(object)
    {
    }
    // A `U` built from `arguments` in one allocation with its count.
    template <class U = T, class... Arguments> static CmCountedPtrBase Make(Arguments&&... arguments)
    {
        auto* joined = new SmJoinedBlock<U>(std::forward<Arguments>(arguments)...);
        return CmCountedPtrBase(joined, &joined->m_object);
    }
    // A `U` built as U(bytes, size, arguments...) over a copy of `size` bytes from `source` that
    // lives in the same allocation as the object and its count, and ends with them.
    template <class U = T, class... Arguments>
    static CmCountedPtrBase MakeOverCopy(const uint8_t* source, uint64_t size, Arguments&&... arguments)
    {
        using Joined = SmJoinedBytesBlock<U>;
        void* room = ::operator new(sizeof(Joined) + size);
        if (size != 0)
            std::memcpy(Joined::Bytes(room), source, size);
        try
        {
            auto* joined = new (room) Joined(Joined::Bytes(room), size, std::forward<Arguments>(arguments)...);
            return CmCountedPtrBase(joined, &joined->m_object);
        }
        catch (...)
        {
            ::operator delete(room);
            throw;
        }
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
        m_count = new SmSeparateBlock(object);
        m_object = object;
    }

    // Gives up this reference; the last one frees the count and deletes the object.
    void Release()
    {
        if (m_count == nullptr && m_object == nullptr)
            return;
        if (m_count != nullptr && Counting::ReleaseIsLast(m_count->m_count))
            m_count->m_destroy(m_count);
        m_count = nullptr;
        m_object = nullptr;
    }

    T* Get() const { return m_object; }
    T* operator->() const { return m_object; }
    T& operator*() const { return *m_object; }
    explicit operator bool() const { return m_object != nullptr; }
    uint32_t GetReferenceCount() const { return m_count != nullptr ? Counting::Read(m_count->m_count) : 0; }

    friend bool operator==(const CmCountedPtrBase& a, const CmCountedPtrBase& b) { return a.m_object == b.m_object; }

private:
    CmCountedPtrBase(Block* count, T* object)
        : m_count(count)
        , m_object(object)
    {
    }

    void AddReference()
    {
        if (m_count != nullptr)
            Counting::Add(m_count->m_count);
    }

    Block* m_count;
    T* m_object;
};
} // namespace NmDetail

template <class T> using CmCountedPtrTSFast = NmDetail::CmCountedPtrBase<T, NmDetail::SmAtomicCounting>;

template <class T> using CmCountedPtr = NmDetail::CmCountedPtrBase<T, NmDetail::SmPlainCounting>;
} // namespace NmCountedPtr
