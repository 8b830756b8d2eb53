#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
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
    // Acquire, as above: what former holders did before they let go is seen.
    static bool IsSole(const Count& c) { return c.load(std::memory_order_acquire) == 1; }
    // Add, for a count its sole holder reads as one: as above, no one else can change it.
    static void AddToSole(Count& c) { c.store(2, std::memory_order_relaxed); }
};

struct SmPlainCounting
{
    using Count = CmReferenceCount;
    static void Add(Count& c) { ++c.m_count; }
    static bool ReleaseIsLast(Count& c) { return --c.m_count == 0; }
    static uint32_t Read(const Count& c) { return c.m_count; }
    static bool IsSole(const Count& c) { return c.m_count == 1; }
    static void AddToSole(Count& c) { c.m_count = 2; }
};

// The count, and how to end the object and the allocations behind it. Each way of making a
// pointer brings its own ending, so the last release never asks which way it was.
template <class Count> struct SmCountBlock
{
    explicit SmCountBlock(void (*destroy)(SmCountBlock*), bool roomy = false)
        : m_count{1}
        , m_roomy(roomy)
        , m_destroy(destroy)
    {
    }
    Count m_count;
    // The block is an SmRoomyBlock (in the count's padding: no block grows).
    const bool m_roomy;
    void (*const m_destroy)(SmCountBlock*);
};

// A block whose allocation has room for objects made later beside its own (MakeBeside). Each
// of these companions has a count of its own and holds a share of the allocation; the holders
// of the block's own object hold one share together, given up when that object ends. The last
// share frees the allocation, so the object and its companions may end in any order. Shares
// are added only by the object's sole holder, so a last share read as one cannot rise.
template <class Counting> struct SmRoomyBlock : SmCountBlock<typename Counting::Count>
{
    using Block = SmCountBlock<typename Counting::Count>;
    SmRoomyBlock(void (*destroy)(Block*), unsigned char* room, size_t size)
        : Block(destroy, true)
        , m_room(room)
        , m_left(size)
    {
    }
    // Once the object or a companion has ended. The allocation begins with this block.
    void LeaveShare()
    {
        if (Counting::ReleaseIsLast(m_shares))
            ::operator delete(static_cast<void*>(this));
    }
    typename Counting::Count m_shares{1};
    // The room not yet handed out; only the object's sole holder hands it out.
    unsigned char* m_room;
    size_t m_left;
};

// A companion: an object built in the room of its host's allocation.
template <class Counting, class C> struct SmCompanionBlock : SmCountBlock<typename Counting::Count>
{
    using Block = SmCountBlock<typename Counting::Count>;
    template <class... Arguments>
    explicit SmCompanionBlock(SmRoomyBlock<Counting>* host, Arguments&&... arguments)
        : Block(&Destroy)
        , m_host(host)
        , m_object(std::forward<Arguments>(arguments)...)
    {
    }
    static void Destroy(Block* block)
    {
        auto* companion = static_cast<SmCompanionBlock*>(block);
        SmRoomyBlock<Counting>* host = companion->m_host;
        companion->~SmCompanionBlock();
        host->LeaveShare();
    }
    SmRoomyBlock<Counting>* const m_host;
    C m_object;
};

// A share of a host's allocation held by an object built in its room that no counted pointer
// holds (RoomBeside). The object's owner gives it back once the object has ended: by Leave, or
// by letting the share end.
template <class Counting> class CmRoomShare
{
public:
    CmRoomShare() = default;
    CmRoomShare(CmRoomShare&& other) noexcept
        : m_block(std::exchange(other.m_block, nullptr))
    {
    }
    CmRoomShare& operator=(CmRoomShare&& other) noexcept
    {
        if (this != &other)
        {
            Leave();
            m_block = std::exchange(other.m_block, nullptr);
        }
        return *this;
    }
    ~CmRoomShare() { Leave(); }

    explicit operator bool() const { return m_block != nullptr; }
    void Leave()
    {
        if (m_block != nullptr)
            std::exchange(m_block, nullptr)->LeaveShare();
    }

private:
    template <class, class> friend class CmCountedPtrBase;
    explicit CmRoomShare(SmRoomyBlock<Counting>* block)
        : m_block(block)
    {
    }

    SmRoomyBlock<Counting>* m_block = nullptr;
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

    // As SmJoinedBytesBlock, with room for companions between the object and the bytes.
    template <class U> struct SmJoinedBytesRoomyBlock : SmRoomyBlock<Counting>
    {
        template <class... Arguments>
        SmJoinedBytesRoomyBlock(size_t room, const uint8_t* bytes, uint64_t size, Arguments&&... arguments)
            : SmRoomyBlock<Counting>(&Destroy, Room(this), room)
            , m_object(bytes, size, std::forward<Arguments>(arguments)...)
        {
        }
        // The object ends; the block stays while companions live.
        static void Destroy(Block* block)
        {
            auto* joined = static_cast<SmJoinedBytesRoomyBlock*>(block);
            joined->m_object.~U();
            joined->LeaveShare();
        }
        static unsigned char* Room(void* start)
        {
            return static_cast<unsigned char*>(start) + sizeof(SmJoinedBytesRoomyBlock);
        }
        U m_object;
    };

public:
    using room_share_t = CmRoomShare<Counting>;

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
    // As MakeOverCopy, with `room` bytes between the object and the bytes, where MakeBeside may
    // build companions (RoomFor tells what one takes).
    template <class U = T, class... Arguments>
    static CmCountedPtrBase MakeOverCopyWithRoom(const uint8_t* source, uint64_t size, size_t room,
                                                 Arguments&&... arguments)
    {
        using Joined = SmJoinedBytesRoomyBlock<U>;
        void* start = ::operator new(sizeof(Joined) + room + size);
        uint8_t* bytes = Joined::Room(start) + room;
        if (size != 0)
            std::memcpy(bytes, source, size);
        try
        {
            auto* joined = new (start) Joined(room, bytes, size, std::forward<Arguments>(arguments)...);
            return CmCountedPtrBase(joined, &joined->m_object);
        }
        catch (...)
        {
            ::operator delete(start);
            throw;
        }
    }
    // The room a companion `U` takes, however the room is aligned.
    template <class U> static constexpr size_t RoomFor()
    {
        return sizeof(SmCompanionBlock<Counting, U>) + alignof(SmCompanionBlock<Counting, U>) - 1;
    }
    // A `U` built from `arguments`, with a count of its own, in the room of `host`'s allocation
    // (MakeOverCopyWithRoom) when `host` is the only reference to its object and the room left
    // fits a U; otherwise as Make. The U and the host's object end each with their own last
    // release, in either order. `arguments` may move `host` into the U.
    template <class U, class H, class... Arguments>
    static CmCountedPtrBase MakeBeside(const CmCountedPtrBase<H, Counting>& host, Arguments&&... arguments)
    {
        using Companion = SmCompanionBlock<Counting, U>;
        void* at = nullptr;
        SmRoomyBlock<Counting>* const roomy = TakeRoom(host, sizeof(Companion), alignof(Companion), at);
        if (roomy == nullptr)
            return Make<U>(std::forward<Arguments>(arguments)...);
        try
        {
            auto* companion = new (at) Companion(roomy, std::forward<Arguments>(arguments)...);
            return CmCountedPtrBase(companion, &companion->m_object);
        }
        catch (...)
        {
            roomy->LeaveShare();
            throw;
        }
    }
    // The room RoomBeside takes for a `U`, however the room is aligned.
    template <class U> static constexpr size_t RoomForPlain() { return sizeof(U) + alignof(U) - 1; }
    // Room for one `U` that no counted pointer holds, taken from `host`'s allocation as
    // MakeBeside takes it, with `share` for it; null (and no share) where there is none. The
    // caller builds the U there, and whoever ends the U gives the share back after it.
    template <class U, class H> static void* RoomBeside(const CmCountedPtrBase<H, Counting>& host, room_share_t& share)
    {
        void* at = nullptr;
        SmRoomyBlock<Counting>* const roomy = TakeRoom(host, sizeof(U), alignof(U), at);
        if (roomy == nullptr)
            return nullptr;
        share = room_share_t(roomy);
        return at;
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
    // `size` bytes aligned to `align` from the room of `host`'s allocation, with a share of it,
    // when `host` is the only reference to its object and the room left fits them; the block,
    // or null with nothing taken.
    template <class H>
    static SmRoomyBlock<Counting>* TakeRoom(const CmCountedPtrBase<H, Counting>& host, size_t size, size_t align,
                                            void*& at)
    {
        Block* const block = host.m_count;
        // The sole holder: no other thread can reach the room meanwhile.
        if (block == nullptr || !block->m_roomy || !Counting::IsSole(block->m_count))
            return nullptr;
        auto* roomy = static_cast<SmRoomyBlock<Counting>*>(block);
        at = roomy->m_room;
        size_t left = roomy->m_left;
        if (std::align(align, size, at, left) == nullptr)
            return nullptr;
        // Taken before the caller's constructor may move `host` away; a throwing one wastes it.
        roomy->m_room = static_cast<unsigned char*>(at) + size;
        roomy->m_left = left - size;
        // With no companion alive, the shares are the object's holders' one share, and the
        // sole holder is the only one who can change them.
        if (Counting::IsSole(roomy->m_shares))
            Counting::AddToSole(roomy->m_shares);
        else
            Counting::Add(roomy->m_shares);
        return roomy;
    }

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
