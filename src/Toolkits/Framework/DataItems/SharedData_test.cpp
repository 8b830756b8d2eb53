/*
 * Checks that views of a shared data item answer as the item does, keep it alive and end without
 * deleting it early. A table of items, some real and some stubs, runs through the view factory,
 * and each result is compared with its item by class, stamps, size and block address. Later tests
 * take up the forwarded operations, the order in which holders let go, the source of properties
 * and cloning across threads. The last test covers the byte buffer on its own.
 */
#include "Toolkits/Framework/Core/MediaDataTestSupport.h"
#include "Toolkits/Framework/Core/PlainProperties.h"
#include "Toolkits/Framework/Core/PropertySetFromData.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/DataItems/DataWrappedProperties.h"
#include "Toolkits/Framework/DataItems/EventData.h"
#include "Toolkits/Framework/DataItems/ImageData.h"
#include "Toolkits/Framework/DataItems/MediaDataByteBuffer.h"
#include "Toolkits/Framework/DataItems/MotionLevelGridData.h"
#include "Toolkits/Framework/DataItems/SequenceInfoData.h"
#include "Toolkits/Framework/DataItems/SharedData.h"
#include "Toolkits/Framework/DataItems/ToolkitExportData.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <typeindex>

namespace
{
using namespace NmToolkit;
using NmGenericByteDataTest::GoldenPacket;
using NmTimeStamp::CmTimeStamp;

// In milliseconds. The stubs report T as begin and T + 1 as end, so a view that swapped the two
// would not match its item.
constexpr int64_t T = 1700000000321;

// The caller owns the returned set and hands it to an item or to a shared pointer.
CmPropertySet* SetWith(const std::string& name, int64_t value)
{
    auto* set = new CmPropertySet;
    set->SetProperty(name, new CmInt64Property(value));
    return set;
}

// Only for a name the data answers with an int64 property: the result is dereferenced unchecked,
// and a property of another type makes the reference cast throw std::bad_cast.
int64_t ValueOf(const ImData& data, const std::string& name)
{
    return dynamic_cast<const ImInt64Property&>(*data.GetProperty(name)).GetValue();
}

// Items of the interfaces that have no class of their own here yet; `Self` the concrete stub.
template <class Interface, class Self> class CmStubData : public Interface
{
public:
    int64_t GetBeginTimeStamp() const override { return T; }
    int64_t GetEndTimeStamp() const override { return T + 1; }
    uint64_t GetDataSize() const override { return sizeof m_block; }
    const uint8_t* GetDataPointer() const override { return m_block; }
    ImProperty* GetProperty(const std::string&) const override { return nullptr; }
    // The cast to Self makes the copy complete, derived members included. The copy carries its own
    // m_block, so its data pointer differs from the original's.
    ImData* Clone() const override { return new Self(static_cast<const Self&>(*this)); }

private:
    uint8_t m_block[3] = {1, 2, 3};
};

class CmStubVector : public CmStubData<ImMediaDataVector, CmStubVector>
{
public:
    // The body is the last two of the three block bytes. Size and pointer both differ from those
    // of the whole block, so a view that forwarded the data block in place of the body would be
    // noticed.
    uint64_t GetMediaBodySize() const override { return 2; }
    const uint8_t* GetMediaBodyPointer() const override { return GetDataPointer() + 1; }
    std::vector<ImMediaData*> GetMediaData() const override { return {m_first.get()}; }

private:
    // Shared rather than unique so that the stub stays copyable for Clone; a copy returns the same
    // element pointer, which the stubs keep alive.
    std::shared_ptr<ImMediaData> m_first = NmToolkitTest::MediaDataOver(GoldenPacket("video"));
};

class CmStubOutOfBand : public CmStubData<ImOutOfBandData, CmStubOutOfBand>
{
};

class CmStubMetaData : public CmStubData<ImMetaData, CmStubMetaData>
{
};

// A 4 by 2 image stamped T. No pixel is written, as the tests compare plane addresses and sizes
// and never the contents.
std::shared_ptr<ImData> AnImage()
{
    NmMediaProcessing::CmImage image;
    image.AllocateWithDefaultAlignment(4, 2, NmMediaProcessing::YCbCr420_Planar);
    image.GetAttributes().m_timeStamp = CmTimeStamp(T);
    return std::make_shared<CmImageData>(image, CmPropertySet());
}

// Only items 2 and 100 are present, one true and one false, so a test can tell an absent item from
// one that is present and false.
std::shared_ptr<ImData> AStatus()
{
    return std::make_shared<CmLiveStatusData>(
        "<livepackage><status><statustime>77</statustime><statusitem id=\"2\" value=\"1\"/>"
        "<statusitem id=\"100\" value=\"0\"/></status></livepackage>");
}

// The view class is that of the first interface the item has, in the factory's order; it
// forwards what ImData offers, and its clone is a view of the same class.
TEST(SharedData, ViewsPresentTheInterfaceOfTheirItem)
{
    const std::vector<uint8_t> grid = {'0', 'u', 'l', 'm'};
    const struct
    {
        const char* item;
        std::shared_ptr<ImData> data;
        // A type_index because type_info itself cannot be copied into the table.
        std::type_index view;
    } cases[] = {
        {"vector", std::make_shared<CmStubVector>(), typeid(CmSharedMediaDataVector)},
        {"image", AnImage(), typeid(CmSharedImage)},
        {"event", std::make_shared<CmEventData>("<event/>", CmTimeStamp(T), nullptr), typeid(CmSharedEventData)},
        {"search",
         std::make_shared<CmSearchData>(CmTimeStamp(T), CmTimeStamp(T + 5), "hit", new std::vector<uint8_t>{7},
                                        nullptr),
         typeid(CmSharedSearchData)},
        {"media", std::shared_ptr<ImData>(NmToolkitTest::MediaDataOver(GoldenPacket("video"))),
         typeid(CmSharedMediaData)},
        {"status", AStatus(), typeid(CmSharedLiveStatusData)},
        {"out of band", std::make_shared<CmStubOutOfBand>(), typeid(CmSharedOutOfBandData)},
        {"metadata", std::make_shared<CmStubMetaData>(), typeid(CmSharedMetaData)},
        {"sequence",
         std::make_shared<CmSequenceInfoData>(CmTimeStamp(T), CmTimeStamp(T), NmTimeStamp::CmTimeSlice(), nullptr),
         typeid(CmSharedData)},
        {"grid",
         std::make_shared<CmMotionLevelGridData>(grid.data(), grid.size(), CmTimeStamp(T), CmTimeStamp(T), nullptr),
         typeid(CmSharedData)},
    };
    // The rows cover each kind but export, whose GetDataSize throws and would break the common
    // checks below; it is checked after the loop.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.item);
        std::unique_ptr<ImData> view(MakeSharedView(c.data));
        std::unique_ptr<ImData> clone(view->Clone());
        // The route of a holder that keeps the kind beside the item; it must give the same class
        // as the route that works the kind out itself.
        std::unique_ptr<ImData> ofKind(MakeSharedView(c.data, SharedViewKind(*c.data)));
        EXPECT_EQ(c.view, std::type_index(typeid(*view)));
        EXPECT_EQ(c.view, std::type_index(typeid(*clone)));
        EXPECT_EQ(c.view, std::type_index(typeid(*ofKind)));
        // Equal data pointers show that neither the view nor its clone copied the block.
        for (const ImData* v : {view.get(), clone.get(), ofKind.get()})
        {
            EXPECT_EQ(c.data->GetBeginTimeStamp(), v->GetBeginTimeStamp());
            EXPECT_EQ(c.data->GetEndTimeStamp(), v->GetEndTimeStamp());
            EXPECT_EQ(c.data->GetDataSize(), v->GetDataSize());
            EXPECT_EQ(c.data->GetDataPointer(), v->GetDataPointer());
        }
        // Runs only for items that are media data. The clone is cast as a reference, so one that
        // had lost the interface would throw instead of passing unnoticed.
        if (auto* media = dynamic_cast<const ImMediaData*>(c.data.get()))
        {
            const auto& viewed = dynamic_cast<const ImMediaData&>(*clone);
            EXPECT_EQ(media->GetMediaBodyPointer(), viewed.GetMediaBodyPointer());
            EXPECT_EQ(media->GetMediaBodySize(), viewed.GetMediaBodySize());
        }

        // The same class in the room of a count block, which fits each of them.
        void* room = nullptr;
        // ShareWithViewRoom takes ownership, and c.data already has an owner, so it gets a clone;
        // passing c.data.get() would delete the item twice.
        const std::shared_ptr<ImData> roomed = ShareWithViewRoom(c.data->Clone(), room);
        ASSERT_NE(nullptr, room);
        std::unique_ptr<ImData> inRoom(MakeSharedView(room, roomed, SharedViewKind(*roomed)));
        // The view stands at the very start of the room, not in an allocation of its own.
        EXPECT_EQ(room, static_cast<void*>(inRoom.get()));
        // A clone of a view in the room is allocated on its own, because the copied mark starts as
        // false; deleting it therefore frees its memory in the usual way.
        std::unique_ptr<ImData> roomClone(inRoom->Clone());
        EXPECT_EQ(c.view, std::type_index(typeid(*inRoom)));
        EXPECT_EQ(c.view, std::type_index(typeid(*roomClone)));
        EXPECT_EQ(roomed->GetBeginTimeStamp(), inRoom->GetBeginTimeStamp());
        // Compared with roomed, not with c.data: roomed is a clone and may have a block of its
        // own.
        EXPECT_EQ(roomed->GetDataPointer(), roomClone->GetDataPointer());
    }

    const std::shared_ptr<ImData> export_ = std::make_shared<CmToolkitExportData>(nullptr);
    std::unique_ptr<ImData> view(MakeSharedView(export_));
    EXPECT_EQ(typeid(CmSharedExportData), typeid(*view));
    // The view adds no handling of its own, so the item's exception reaches the caller.
    EXPECT_THROW(view->GetDataSize(), CmNotSupportedError<0>);
    // Each overload returns null for a null item before it looks at the kind or the property
    // source.
    EXPECT_EQ(nullptr, MakeSharedView(nullptr));
    EXPECT_EQ(nullptr, MakeSharedView(nullptr, export_));
    EXPECT_EQ(nullptr, MakeSharedView(nullptr, EmSharedViewKind::Plain));
}

TEST(SharedData, ViewsForwardTheOperationsTheirInterfaceAdds)
{
    const std::shared_ptr<ImData> image = AnImage();
    std::unique_ptr<ImData> imageView(MakeSharedView(image));
    const auto& shown = dynamic_cast<const ImImage&>(*imageView);
    const auto& held = dynamic_cast<const ImImage&>(*image);
    EXPECT_EQ(held.GetColorFormat(), shown.GetColorFormat());
    EXPECT_EQ(held.GetColorSpaceDetail(), shown.GetColorSpaceDetail());
    EXPECT_EQ(held.GetPixelAspectRatio(), shown.GetPixelAspectRatio());
    EXPECT_EQ(4u, shown.GetWidth());
    EXPECT_EQ(2u, shown.GetHeight());
    // Planar 4:2:0 has planes 0 to 2, so 3 asks for one beyond them; the view passes the index on
    // unchecked and must answer just as the item does.
    for (uint32_t plane = 0; plane <= 3; ++plane)
    {
        EXPECT_EQ(held.GetPlaneWidth(plane), shown.GetPlaneWidth(plane));
        EXPECT_EQ(held.GetPlaneHeight(plane), shown.GetPlaneHeight(plane));
        EXPECT_EQ(held.GetPlaneStride(plane), shown.GetPlaneStride(plane));
        EXPECT_EQ(held.GetPlaneData(plane), shown.GetPlaneData(plane));
    }

    // The status item is a temporary, so from here on only the view and its clone keep it alive.
    std::unique_ptr<ImData> statusView(MakeSharedView(AStatus()));
    std::unique_ptr<ImData> statusClone(statusView->Clone());
    const auto& status = dynamic_cast<const ImLiveStatusData&>(*statusClone);
    EXPECT_EQ(77, status.GetStatusTime());
    bool value = false;
    // The return value tells whether the item is present, the argument what it says. Item 1 is
    // absent; item 2 sets value to true; item 100 must then write false over it, which shows that
    // the argument really reaches the item.
    EXPECT_FALSE(status.GetStatusItem1(value));
    EXPECT_TRUE(status.GetStatusItem2(value) && value);
    EXPECT_TRUE(status.GetStatusItem100(value) && !value);

    const auto vector = std::make_shared<CmStubVector>();
    std::unique_ptr<ImData> vectorView(MakeSharedView(vector));
    // Compares element addresses, so the view must list the item's own elements and not copies.
    EXPECT_EQ(vector->GetMediaData(), dynamic_cast<const ImMediaDataVector&>(*vectorView).GetMediaData());

    std::unique_ptr<ImData> eventView(MakeSharedView(std::make_shared<CmEventData>("<e/>", CmTimeStamp(T), nullptr)));
    EXPECT_EQ("<e/>", dynamic_cast<const ImEventData&>(*eventView).GetEventText());
    std::unique_ptr<ImData> searchView(
        MakeSharedView(std::make_shared<CmSearchData>(CmTimeStamp(T), CmTimeStamp(T), "hit", nullptr, nullptr)));
    EXPECT_EQ("hit", dynamic_cast<const ImSearchData&>(*searchView).GetText());
}

// Deleting a view never deletes the item; the last holder of either kind does.
TEST(SharedData, ItemLivesWhileAnyHolderDoes)
{
    std::shared_ptr<ImData> image = AnImage();
    const std::weak_ptr<ImData> watch = image;
    std::unique_ptr<ImData> view(MakeSharedView(image));
    std::unique_ptr<ImData> clone(view->Clone());
    image.reset();
    view.reset();
    // Two of the three holders are gone and the clone alone keeps the item. The read below goes
    // through the clone's typed pointer, which would dangle if the clone held no share.
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(4u, dynamic_cast<const ImImage&>(*clone).GetWidth());
    clone.reset();
    EXPECT_TRUE(watch.expired());
}

// A view in the room of its item's count block frees nothing itself: the item and the block go
// with the last holder, whichever that is (ASan watches the block).
TEST(SharedData, ViewInTheCountBlockEndsWithTheLastHolder)
{
    enum EmLast
    {
        Holder,
        View,
        CloneOfView
    };
    for (const EmLast last : {Holder, View, CloneOfView})
    {
        SCOPED_TRACE(last);
        void* room = nullptr;
        // The raw pointer is released into the call, which owns it from then on.
        std::shared_ptr<ImData> holder =
            ShareWithViewRoom(NmToolkitTest::MediaDataOver(GoldenPacket("video")).release(), room);
        const std::weak_ptr<ImData> watch = holder;
        std::unique_ptr<ImData> view(MakeSharedView(room, holder, SharedViewKind(*holder)));
        std::unique_ptr<ImData> clone(view->Clone());
        const uint8_t* const block = holder->GetDataPointer();
        // These three steps leave only the holder named by last. For View, the clone and the
        // holder go first, so the view is left as the sole owner of the block it stands in.
        if (last != CloneOfView)
            clone.reset();
        if (last != Holder)
            holder.reset();
        if (last != View)
            view.reset();
        ASSERT_FALSE(watch.expired());
        for (const ImData* remaining : {holder.get(), view.get(), clone.get()})
        {
            if (remaining == nullptr)
                continue;
            EXPECT_EQ(block, remaining->GetDataPointer());
        }
        // Two of these resets do nothing and the third drops the last share. For View, the
        // deletion first moves the share out of the view, ends the view and only then lets the
        // share go; otherwise the view's members could be destroyed in memory already freed.
        holder.reset();
        view.reset();
        clone.reset();
        // Tells that the item is gone. The count block, with the room in it, stays until watch
        // itself ends with this pass, since a weak pointer needs the count.
        EXPECT_TRUE(watch.expired());
    }
    void* room = nullptr;
    // The null item is answered before the room is used, so a null room does no harm here.
    EXPECT_EQ(nullptr, MakeSharedView(room, nullptr, EmSharedViewKind::Plain));
}

TEST(SharedData, PropertiesComeFromThePropertySource)
{
    const std::shared_ptr<ImData> item(NmToolkitTest::MediaDataOver(GoldenPacket("video"), SetWith("Own", 1)));
    std::unique_ptr<ImData> own(MakeSharedView(item));
    EXPECT_EQ(1, ValueOf(*own, "Own"));

    // Only the given set answers, even for names the item carries.
    std::unique_ptr<ImData> empty(WrapDataWithProperties(item, std::make_shared<CmPropertySet>()));
    // The view class follows the item, not the object that answers the properties.
    EXPECT_EQ(typeid(CmSharedMediaData), typeid(*empty));
    EXPECT_EQ(nullptr, empty->GetProperty("Own"));
    EXPECT_EQ(item->GetDataPointer(), empty->GetDataPointer());
    EXPECT_EQ(nullptr, std::unique_ptr<ImData>(empty->Clone())->GetProperty("Own"));

    // A set that asks the item first keeps its properties visible beside its own.
    auto* fromData = new CmPropertySetFromData(item->Clone());
    // The set wraps a clone of the item, so an added property lands in the set alone and the item
    // never shows it.
    fromData->SetProperty("Added", new CmInt64Property(2));
    std::unique_ptr<ImData> both(WrapDataWithProperties(item, std::shared_ptr<ImPropertySet>(fromData)));
    std::unique_ptr<ImData> bothClone(both->Clone());
    EXPECT_EQ(1, ValueOf(*bothClone, "Own"));
    EXPECT_EQ(2, ValueOf(*bothClone, "Added"));
    EXPECT_EQ(nullptr, item->GetProperty("Added"));

    EXPECT_EQ(nullptr, WrapDataWithProperties(nullptr, std::make_shared<CmPropertySet>()));
    // Without a set the view has no properties at all; it does not fall back to those of the item.
    // The same holds for a null property source below.
    std::unique_ptr<ImData> noSet(WrapDataWithProperties(item, nullptr));
    EXPECT_EQ(nullptr, noSet->GetProperty("Own"));
    std::unique_ptr<ImData> noSource(MakeSharedView(item, nullptr));
    EXPECT_EQ(nullptr, noSource->GetProperty("Own"));
}

TEST(DataWrappedProperties, IsOnlyAPropertySource)
{
    const auto set = std::shared_ptr<ImPropertySet>(SetWith("Own", 3));
    const CmDataWrappedProperties wrapper(set);
    EXPECT_EQ(0, wrapper.GetBeginTimeStamp());
    EXPECT_EQ(0, wrapper.GetEndTimeStamp());
    EXPECT_EQ(0u, wrapper.GetDataSize());
    EXPECT_EQ(nullptr, wrapper.GetDataPointer());
    std::unique_ptr<ImData> clone(wrapper.Clone());
    // The same property object, not an equal one: a clone of the wrapper shares the set.
    EXPECT_EQ(set->GetProperty("Own"), clone->GetProperty("Own"));
    EXPECT_EQ(3, ValueOf(wrapper, "Own"));
}

// Views of one item, cloned and deleted at random on eight threads; the item goes with the
// last of them (run under tsan too). The item is an event whose packet the first reader makes.
TEST(SharedData, ViewsAreClonedAndDeletedAcrossThreads)
{
    auto item = std::make_shared<CmEventData>("<event/>", CmTimeStamp(T), SetWith("Own", 4));
    const std::weak_ptr<ImData> watch = item;
    std::vector<std::unique_ptr<ImData>> handedOut;
    constexpr int Threads = 8;
    for (int i = 0; i < Threads; ++i)
        handedOut.emplace_back(MakeSharedView(item));
    // From here on only the views hold the item, so its end depends on the threads alone.
    item.reset();

    // Sized before the threads start, and each thread writes only its own slot, so no lock is
    // needed; the slots are read after the joins.
    std::vector<const uint8_t*> blocks(Threads);
    std::vector<std::thread> threads;
    for (int i = 0; i < Threads; ++i)
        threads.emplace_back(
            [&blocks, i, view = std::move(handedOut[i])]() mutable
            {
                // Seeded with the thread's index, so each thread repeats its own choices from run
                // to run, though the interleaving of the threads varies.
                std::mt19937 random(static_cast<uint32_t>(i));
                std::vector<std::unique_ptr<ImData>> views;
                views.push_back(std::move(view));
                for (int step = 0; step < 2000; ++step)
                {
                    const size_t pick = random() % views.size();
                    // A lone view is always cloned, never deleted. The list thus never gets empty,
                    // which the remainder above and back() below both rely on.
                    if (random() % 2 == 0 || views.size() == 1)
                        views.emplace_back(views[pick]->Clone());
                    else
                        views.erase(views.begin() + static_cast<ptrdiff_t>(pick));
                }
                const ImData& last = *views.back();
                blocks[i] = last.GetDataPointer();
                EXPECT_EQ("<event/>", dynamic_cast<const ImEventData&>(last).GetEventText());
                EXPECT_EQ(4, ValueOf(last, "Own"));
            });
    // A thread's views are deleted as its function returns, so after the joins no holder is left
    // and the item must be gone.
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_TRUE(watch.expired());
    // All threads must have seen one and the same block, even if several asked for it first at the
    // same time.
    for (const uint8_t* block : blocks)
        EXPECT_EQ(blocks[0], block);
}

TEST(MediaDataByteBuffer, HoldsDetachesAndCountsItsBytes)
{
    media_data_byte_buffer_ptr_t buffer = MakeByteBuffer(16);
    ASSERT_TRUE(buffer);
    EXPECT_EQ(1u, buffer.GetReferenceCount());
    EXPECT_EQ(16u, buffer->GetSize());
    EXPECT_FALSE(buffer->IsEmpty());
    std::fill_n(buffer->GetBuffer(), 16, uint8_t{0xAB});
    // The const reference selects the const GetBuffer; index 15 is the last of the 16 bytes.
    const CmMediaDataByteBuffer& constant = *buffer;
    EXPECT_EQ(0xAB, constant.GetBuffer()[15]);

    // Detach hands the array to the caller, who frees it with delete[]. The buffer object lives on
    // but is empty, and a second Detach gives null.
    std::unique_ptr<uint8_t[]> detached(buffer->Detach());
    EXPECT_EQ(0xAB, detached[0]);
    EXPECT_TRUE(buffer->IsEmpty());
    EXPECT_EQ(0u, buffer->GetSize());
    EXPECT_EQ(nullptr, buffer->GetBuffer());
    EXPECT_EQ(nullptr, buffer->Detach());

    // A size of zero gives a null pointer instead of an empty buffer, yet the pointer still
    // reports a count of 1. A buffer constructed directly with size zero does exist and is empty.
    const media_data_byte_buffer_ptr_t none = MakeByteBuffer(0);
    EXPECT_FALSE(none);
    EXPECT_EQ(1u, none.GetReferenceCount());
    EXPECT_TRUE(CmMediaDataByteBuffer(0).IsEmpty());
}
} // namespace
