#include "Primitives/Common/CountedPtr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
std::atomic<int> g_deleted{0};

struct SmBase
{
    virtual ~SmBase() = default;
};
struct SmObject : virtual SmBase
{
    explicit SmObject(int v = 0)
        : value(v)
    {
        if (v < 0)
            throw std::invalid_argument("negative");
    }
    ~SmObject() override { ++g_deleted; }
    int value;
};

// An object over bytes it was given, keeping their address; a first byte 0xFF is refused.
struct SmOverBytes : SmObject
{
    SmOverBytes(const uint8_t* bytes, uint64_t size, int tag = 0)
        : SmObject(size > 0 && bytes[0] == 0xFF ? -1 : tag)
        , m_bytes(bytes)
        , m_size(size)
    {
    }
    const uint8_t* m_bytes;
    uint64_t m_size;
};

// An object that keeps a pointer of its own kind, as a media element keeps its packet.
template <class P> struct SmHolder : SmObject
{
    SmHolder(P held, int v)
        : SmObject(v)
        , m_held(std::move(held))
    {
    }
    P m_held;
};

// Whether `made` lies in the allocation of `host`, an SmOverBytes, before its bytes.
template <class P> bool LiesInRoomOf(const P& host, const P& made)
{
    const auto* begin = reinterpret_cast<const uint8_t*>(host.Get());
    const auto* end = dynamic_cast<const SmOverBytes*>(host.Get())->m_bytes;
    const auto* at = reinterpret_cast<const uint8_t*>(made.Get());
    return begin < at && at < end;
}

template <class P> class CountedPtrTest : public testing::Test
{
protected:
    void SetUp() override { g_deleted = 0; }
};
using PointerKinds = testing::Types<NmCountedPtr::CmCountedPtrTSFast<SmBase>, NmCountedPtr::CmCountedPtr<SmBase>>;
TYPED_TEST_SUITE(CountedPtrTest, PointerKinds);
} // namespace

TYPED_TEST(CountedPtrTest, DeletesOnTheLastReleaseOnly)
{
    auto* first = new TypeParam(new SmObject(1));
    auto* second = new TypeParam(*first);
    TypeParam third = *second;
    EXPECT_EQ(3u, third.GetReferenceCount());
    delete first;
    delete second;
    EXPECT_EQ(0, g_deleted);
    third.Release();
    EXPECT_EQ(1, g_deleted); // through the virtual base, the most derived destructor ran
    EXPECT_FALSE(third);
    third.Release(); // releasing an empty pointer does nothing
    EXPECT_EQ(1, g_deleted);
}

TYPED_TEST(CountedPtrTest, SelfAssignmentAndReset)
{
    TypeParam p(new SmObject);
    TypeParam& alias = p;
    p = alias;
    EXPECT_EQ(1u, p.GetReferenceCount());
    SmBase* held = p.Get();
    p.Reset(held);
    EXPECT_EQ(held, p.Get());
    EXPECT_EQ(0, g_deleted);

    TypeParam keep = p;
    p.Reset(new SmObject);
    EXPECT_EQ(0, g_deleted); // `keep` still holds the old one
    EXPECT_EQ(1u, p.GetReferenceCount());
    EXPECT_EQ(1u, keep.GetReferenceCount());
    p.Reset(new SmObject);
    EXPECT_EQ(1, g_deleted);
    keep.Release();
    EXPECT_EQ(2, g_deleted);
}

TYPED_TEST(CountedPtrTest, NullObjectOwnsACount)
{
    TypeParam p(nullptr);
    EXPECT_EQ(1u, p.GetReferenceCount());
    p.Release();
    EXPECT_EQ(0u, p.GetReferenceCount());
    EXPECT_EQ(0, g_deleted);
}

// Make puts the object behind its count: copies, conversion to a virtual base, the last release
// and a throwing constructor must treat it as the two-allocation form does (ASan sees the rest).
TYPED_TEST(CountedPtrTest, MadeObjectsLiveAndDieWithTheirCount)
{
    TypeParam made = TypeParam::template Make<SmObject>(7);
    EXPECT_EQ(7, dynamic_cast<SmObject*>(made.Get())->value);
    EXPECT_EQ(1u, made.GetReferenceCount());
    TypeParam copy = made;
    EXPECT_EQ(2u, made.GetReferenceCount());
    made.Release();
    EXPECT_EQ(0, g_deleted);
    copy.Reset(new SmObject);
    EXPECT_EQ(1, g_deleted); // through the virtual base, out of the count's allocation
    EXPECT_THROW(TypeParam::template Make<SmObject>(-1), std::invalid_argument);
    EXPECT_EQ(1, g_deleted);
}

// MakeOverCopy builds the object over its own copy of the bytes, behind it in the same
// allocation: the caller's bytes may go at once, the copy ends with the last release, and a
// throwing constructor leaves nothing behind (ASan sees what would be left).
TYPED_TEST(CountedPtrTest, ObjectsMadeOverCopiedBytesKeepThemUntilTheLastRelease)
{
    auto source = std::make_unique<uint8_t[]>(5);
    for (uint8_t i = 0; i < 5; ++i)
        source[i] = static_cast<uint8_t>(10 + i);
    TypeParam made = TypeParam::template MakeOverCopy<SmOverBytes>(source.get(), 5, 3);
    source.reset();
    const auto* object = dynamic_cast<SmOverBytes*>(made.Get());
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(5u, object->m_size);
    EXPECT_EQ(3, object->value);
    TypeParam copy = made;
    made.Release();
    EXPECT_EQ(0, g_deleted);
    for (uint8_t i = 0; i < 5; ++i)
        EXPECT_EQ(10 + i, object->m_bytes[i]);
    copy.Release();
    EXPECT_EQ(1, g_deleted);

    const uint8_t refused[] = {0xFF};
    EXPECT_THROW(TypeParam::template MakeOverCopy<SmOverBytes>(refused, 1), std::invalid_argument);
    TypeParam none = TypeParam::template MakeOverCopy<SmOverBytes>(nullptr, 0);
    EXPECT_EQ(0u, dynamic_cast<SmOverBytes*>(none.Get())->m_size);
}

TEST(CountedPtrTSFast, ConcurrentReleasesDeleteOnce)
{
    g_deleted = 0;
    for (int round = 0; round < 200; ++round)
    {
        NmCountedPtr::CmCountedPtrTSFast<SmBase> origin(new SmObject);
        std::vector<NmCountedPtr::CmCountedPtrTSFast<SmBase>> copies(8, origin);
        origin.Release();
        std::vector<std::thread> threads;
        for (auto& copy : copies)
            threads.emplace_back(
                [&copy]
                {
                    NmCountedPtr::CmCountedPtrTSFast<SmBase> local = copy;
                    copy.Release();
                    local.Release();
                });
        for (auto& t : threads)
            t.join();
    }
    EXPECT_EQ(200, g_deleted);
}

TEST(CountedPtrTSFast, ConvertsFromDerivedSharingTheCount)
{
    g_deleted = 0;
    NmCountedPtr::CmCountedPtrTSFast<SmObject> derived(new SmObject(5));
    NmCountedPtr::CmCountedPtrTSFast<SmBase> base = derived;
    EXPECT_EQ(2u, base.GetReferenceCount());
    derived.Release();
    EXPECT_EQ(0, g_deleted);
    base.Release();
    EXPECT_EQ(1, g_deleted);
}

TEST(CountedPtrTSFast, MadeObjectsAreSharedAcrossThreadsAsBases)
{
    g_deleted = 0;
    auto made = NmCountedPtr::CmCountedPtrTSFast<SmObject>::Make(6);
    NmCountedPtr::CmCountedPtrTSFast<SmBase> base = made;
    EXPECT_EQ(2u, base.GetReferenceCount());
    std::thread other([moved = std::move(base)]() mutable { moved.Release(); });
    made.Release();
    other.join();
    EXPECT_EQ(1, g_deleted);
}

// MakeBeside builds objects in the room of their host's allocation, each with a count of its
// own: the host's object and the objects beside it end each with their own last release, in
// every order (ASan sees an allocation freed too early or never). Only the host's sole holder
// uses the room, and only while it has room left; otherwise the object is made as Make makes it.
TYPED_TEST(CountedPtrTest, ObjectsMadeBesideTheirHostLiveInItsRoom)
{
    using Holder = SmHolder<TypeParam>;
    constexpr size_t room = TypeParam::template RoomFor<Holder>() + TypeParam::template RoomFor<SmObject>();
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    std::array<int, 3> order = {0, 1, 2};
    do
    {
        g_deleted = 0;
        TypeParam host = TypeParam::template MakeOverCopyWithRoom<SmOverBytes>(bytes, 5, room, 1);
        // The plain one first: the holder's copy would make the host shared.
        TypeParam plain = TypeParam::template MakeBeside<SmObject>(host, 2);
        TypeParam holder = TypeParam::template MakeBeside<Holder>(host, host, 3);
        EXPECT_TRUE(LiesInRoomOf(host, plain));
        EXPECT_TRUE(LiesInRoomOf(host, holder));
        const auto* over = dynamic_cast<SmOverBytes*>(host.Get());
        std::array<TypeParam*, 3> pointers = {&host, &plain, &holder};
        for (const int which : order)
        {
            pointers[which]->Release();
            const int ended = (plain ? 0 : 1) + (holder ? 0 : 1) + (host || holder ? 0 : 1);
            EXPECT_EQ(ended, g_deleted);
            if (host || holder)
            {
                EXPECT_EQ(5, over->m_bytes[4]);
            }
        }
    } while (std::next_permutation(order.begin(), order.end()));

    g_deleted = 0;
    TypeParam host = TypeParam::template MakeOverCopyWithRoom<SmOverBytes>(bytes, 5, room, 1);
    EXPECT_THROW(TypeParam::template MakeBeside<Holder>(host, host, -1), std::invalid_argument);
    EXPECT_EQ(1u, host.GetReferenceCount());
    {
        const TypeParam shared = host;
        EXPECT_FALSE(LiesInRoomOf(host, TypeParam::template MakeBeside<SmObject>(host, 4)));
    }
    TypeParam other = TypeParam::template MakeOverCopyWithRoom<SmOverBytes>(bytes, 5, room, 1);
    const TypeParam moved = TypeParam::template MakeBeside<Holder>(other, std::move(other), 5);
    EXPECT_FALSE(other);
    const auto* holder = dynamic_cast<Holder*>(moved.Get());
    EXPECT_EQ(5, holder->value);
    EXPECT_TRUE(LiesInRoomOf(holder->m_held, moved));
    EXPECT_EQ(1u, holder->m_held.GetReferenceCount());

    const TypeParam small =
        TypeParam::template MakeOverCopyWithRoom<SmOverBytes>(bytes, 5, TypeParam::template RoomFor<SmObject>());
    EXPECT_TRUE(LiesInRoomOf(small, TypeParam::template MakeBeside<SmObject>(small, 6)));
    EXPECT_FALSE(LiesInRoomOf(small, TypeParam::template MakeBeside<SmObject>(small, 7)));
    const TypeParam roomless = TypeParam::template MakeOverCopy<SmOverBytes>(bytes, 5);
    EXPECT_FALSE(LiesInRoomOf(roomless, TypeParam::template MakeBeside<SmObject>(roomless, 8)));
    EXPECT_EQ(8, dynamic_cast<SmObject*>(TypeParam::template MakeBeside<SmObject>(TypeParam(), 8).Get())->value);
}

// RoomBeside hands out room for an object no pointer holds, with a share of the allocation: the
// allocation stays until the host's object, a companion and that share have all ended, in
// every order (ASan sees it freed too early or never). No room, a shared host or one without
// room gives none and no share.
TYPED_TEST(CountedPtrTest, RoomForAnUncountedObjectLastsUntilItsShareLeaves)
{
    using share_t = typename TypeParam::room_share_t;
    constexpr size_t room = TypeParam::template RoomForPlain<SmObject>() + TypeParam::template RoomFor<SmObject>();
    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    std::array<int, 3> order = {0, 1, 2};
    do
    {
        g_deleted = 0;
        TypeParam host = TypeParam::template MakeOverCopyWithRoom<SmOverBytes>(bytes, 5, room, 1);
        share_t share;
        void* at = TypeParam::template RoomBeside<SmObject>(host, share);
        ASSERT_TRUE(share);
        auto* plain = new (at) SmObject(2);
        const auto* begin = reinterpret_cast<const uint8_t*>(host.Get());
        // The bytes live in the allocation, past the host's object.
        const uint8_t* kept = dynamic_cast<SmOverBytes*>(host.Get())->m_bytes;
        EXPECT_TRUE(begin < static_cast<uint8_t*>(at) && static_cast<uint8_t*>(at) < kept);
        TypeParam beside = TypeParam::template MakeBeside<SmObject>(host, 3);
        EXPECT_TRUE(LiesInRoomOf(host, beside));
        int left = 3;
        for (const int which : order)
        {
            if (which == 0)
                host.Release();
            else if (which == 1)
                beside.Release();
            else
            {
                plain->~SmObject();
                share.Leave();
            }
            EXPECT_EQ(4 - left--, g_deleted);
            if (left > 0)
            {
                EXPECT_EQ(5, kept[4]);
            }
        }
        EXPECT_FALSE(share);
    } while (std::next_permutation(order.begin(), order.end()));

    TypeParam small =
        TypeParam::template MakeOverCopyWithRoom<SmOverBytes>(bytes, 5, TypeParam::template RoomForPlain<SmObject>());
    share_t first;
    share_t second;
    EXPECT_NE(nullptr, TypeParam::template RoomBeside<SmObject>(small, first));
    EXPECT_EQ(nullptr, TypeParam::template RoomBeside<SmObject>(small, second));
    EXPECT_FALSE(second);
    // A share dropped without Leave still leaves: the allocation ends with the host (ASan).
    first = share_t();
    {
        const TypeParam shared = small;
        EXPECT_EQ(nullptr, TypeParam::template RoomBeside<SmObject>(small, second));
    }
    const TypeParam roomless = TypeParam::template MakeOverCopy<SmOverBytes>(bytes, 5);
    EXPECT_EQ(nullptr, TypeParam::template RoomBeside<SmObject>(roomless, second));
    EXPECT_EQ(nullptr, TypeParam::template RoomBeside<SmObject>(TypeParam(), second));
    EXPECT_FALSE(second);
}

// A release that reads a count of one ends the object without writing the count: it must still
// see what the holder that let go just before did to the object (TSan sees a missed ordering).
TEST(CountedPtrTSFast, TheLastReleaseSeesWhatEarlierHoldersDid)
{
    struct SmWritten : SmBase
    {
        explicit SmWritten(int* seen)
            : m_seen(seen)
        {
        }
        ~SmWritten() override { *m_seen = m_value; }
        int* m_seen;
        int m_value = 0;
    };
    for (int round = 0; round < 50; ++round)
    {
        int seen = 0;
        auto* object = new SmWritten(&seen);
        NmCountedPtr::CmCountedPtrTSFast<SmBase> last(object);
        NmCountedPtr::CmCountedPtrTSFast<SmBase> writer = last;
        std::thread other(
            [&writer, object]
            {
                object->m_value = 42;
                writer.Release();
            });
        // Plain reads of the count: only the releases' own ordering may carry the write over.
        while (last.GetReferenceCount() != 1)
            std::this_thread::yield();
        last.Release();
        EXPECT_EQ(42, seen);
        other.join();
    }
}
