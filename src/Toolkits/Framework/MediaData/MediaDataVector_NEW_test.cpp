/*
 * Checks the vector through its public getters, with packets from the test support code wrapped as
 * elements. Element and VectorOf build the inputs, while ExpectNoBlock and BytesOf reduce the
 * block getters to one check or one comparable value. The tests cover vectors without a block, the
 * time range, a join that fails, the form without a list, and what clones share. Several use a
 * counter of live property sets, read after an inner scope has closed, to show that the last
 * holder frees them.
 */
#include "Toolkits/Framework/MediaData/MediaDataVector_NEW.h"

#include "Toolkits/Framework/Core/MediaData_NEW.h"
#include "Toolkits/Framework/MediaData/MediaDataFactoryTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using namespace NmToolkit;
using namespace NmToolkitTest;
using NmTimeStamp::CmTimeStamp;
using element_ptr_t = CmMediaDataVector_NEW::element_ptr_t;
using property_set_ptr_t = CmMediaDataVector_NEW::property_set_ptr_t;

// 2023-11-14 10:00:00.000 UTC (Python's datetime).
constexpr int64_t kTen = 1699956000000;

// Begin and end get the same time, so an element made here has no duration. The offset of 32 is
// added to the pointer and taken off the size, which keeps the range inside the packet; the two
// must change together.
element_ptr_t Element(EmPacket kind, int64_t milliseconds)
{
    const auto packet = MakePacket(kind, milliseconds);
    const CmTimeStamp time(milliseconds);
    return element_ptr_t(new CmMediaData_NEW(packet, packet->GetBuffer() + 32, packet->GetSize() - 32, {}, time, time));
}

// The list must not be empty, since front() and back() supply the times. No block is passed in, so
// a vector made with noCombine false has to join its own.
std::unique_ptr<CmMediaDataVector_NEW> VectorOf(const std::vector<element_ptr_t>& elements, bool noCombine,
                                                ImPropertySet* properties = nullptr)
{
    return std::make_unique<CmMediaDataVector_NEW>(
        property_set_ptr_t(properties), elements, CmMediaDataVector_NEW::byte_data_ptr_t(), noCombine,
        CmTimeStamp(elements.front()->GetBeginTimeStamp()), CmTimeStamp(elements.back()->GetEndTimeStamp()));
}

// Each of the four getters tries a build of its own when one is still allowed, so the check holds
// whichever of them is called first.
void ExpectNoBlock(const ImMediaData& data)
{
    EXPECT_EQ(0u, data.GetDataSize());
    EXPECT_EQ(nullptr, data.GetDataPointer());
    EXPECT_EQ(0u, data.GetMediaBodySize());
    EXPECT_EQ(nullptr, data.GetMediaBodyPointer());
}

TEST(MediaDataVector_NEW, VectorsWithoutVideoHaveNoBlockButTheirElements)
{
    // Declared outside the inner scope so that it outlives the property set and can be read after
    // the vector is gone.
    SmSetCounter counter;
    {
        const CmMediaDataVector_NEW empty(property_set_ptr_t(new CmCountingPropertySet(counter, 7)));
        ExpectNoBlock(empty);
        EXPECT_TRUE(empty.GetMediaData().empty());
        EXPECT_EQ(0, empty.GetBeginTimeStamp());
        EXPECT_EQ(0, empty.GetEndTimeStamp());
        EXPECT_EQ(7, TagOf(empty));
        EXPECT_EQ(nullptr, empty.GetProperty("Other"));
    }
    EXPECT_EQ(0, counter.live);
    for (const EmPacket kind : {EmPacket::Audio, EmPacket::MetaData})
    {
        const std::vector<element_ptr_t> elements = {Element(kind, kTen), Element(kind, kTen + 40)};
        const auto vector = VectorOf(elements, true);
        ExpectNoBlock(*vector);
        const std::vector<ImMediaData*> items = vector->GetMediaData();
        ASSERT_EQ(2u, items.size());
        EXPECT_EQ(elements[0].Get(), items[0]);
        EXPECT_EQ(elements[1].Get(), items[1]);
        // VectorOf was given no property set here, so the lookup takes the null branch and does
        // not reach a set.
        EXPECT_EQ(nullptr, vector->GetProperty(CmCountingPropertySet::kTag));
    }
}

TEST(MediaDataVector_NEW, TimesAreTheFirstBeginAndTheLastEnd)
{
    // Builds the times from calendar fields, so comparing them with kTen also checks the
    // conversion: at(0) has to give 1699956000000 and at(80) has to give 1699956000080.
    const auto at = [](int32_t millisecond)
    { return CmTimeStamp(2023, 11, 14, 10, 0, 0, millisecond, true).GetMilliseconds(); };
    const auto vector = VectorOf({Element(EmPacket::KeyFrame, at(0)), Element(EmPacket::DeltaFrame, at(40)),
                                  Element(EmPacket::DeltaFrame, at(80))},
                                 false);
    EXPECT_EQ(kTen, vector->GetBeginTimeStamp());
    EXPECT_EQ(kTen + 80, vector->GetEndTimeStamp());
}

// Frames of two groups of pictures make no one block: the vector answers without a block and
// keeps answering so, also through a clone made afterwards.
TEST(MediaDataVector_NEW, AJoinThatGivesNothingIsNotTriedAgain)
{
    const auto vector = VectorOf({Element(EmPacket::KeyFrame, kTen), Element(EmPacket::KeyFrame, kTen + 40)}, false);
    // The first round makes the failed join and sets the flag; the second reads the state that
    // this left behind.
    for (int i = 0; i < 2; ++i)
        ExpectNoBlock(*vector);
    // Made after the failure, so it copies the flag already set and does not attempt the join
    // itself.
    const std::unique_ptr<ImData> clone(vector->Clone());
    ExpectNoBlock(dynamic_cast<const ImMediaData&>(*clone));
}

std::vector<uint8_t> BytesOf(const uint8_t* data, uint64_t size)
{
    // A null pointer becomes an empty vector, so two vectors without a block compare equal.
    return data == nullptr ? std::vector<uint8_t>() : std::vector<uint8_t>(data, data + size);
}

// A vector made of one element without a list answers as a list of that one element does, its
// clones too: the same element, times, properties and block.
TEST(MediaDataVector_NEW, OneElementWithoutAListAnswersAsAListOfOne)
{
    // The key frame covers the path with a joined block, the audio packet the one where both sides
    // have none.
    for (const EmPacket kind : {EmPacket::KeyFrame, EmPacket::Audio})
    {
        SCOPED_TRACE(kind == EmPacket::KeyFrame ? "video" : "audio");
        SmSetCounter counter;
        {
            // One element is shared by both vectors, so the lists from GetMediaData can be
            // compared by address.
            const element_ptr_t element = Element(kind, kTen);
            const bool noCombine = kind != EmPacket::KeyFrame;
            const auto list = VectorOf({element}, noCombine, new CmCountingPropertySet(counter, 5));
            const CmTimeStamp time(kTen);
            const CmMediaDataVector_NEW single(property_set_ptr_t(new CmCountingPropertySet(counter, 5)), element,
                                               noCombine, time, time);
            // Cloned before any block was asked for, so the clone joins its own. That is why the
            // checks below compare bytes and not addresses.
            const std::unique_ptr<ImData> clone(single.Clone());
            // The class derives virtually from its interface, and a static_cast can't go down
            // through a virtual base.
            const auto& copy = dynamic_cast<const CmMediaDataVector_NEW&>(*clone);
            for (const CmMediaDataVector_NEW* vector : {&single, &copy})
            {
                EXPECT_EQ(list->GetMediaData(), vector->GetMediaData());
                EXPECT_EQ(kTen, vector->GetBeginTimeStamp());
                EXPECT_EQ(kTen, vector->GetEndTimeStamp());
                EXPECT_EQ(5, TagOf(*vector));
                EXPECT_EQ(BytesOf(list->GetDataPointer(), list->GetDataSize()),
                          BytesOf(vector->GetDataPointer(), vector->GetDataSize()));
                EXPECT_EQ(BytesOf(list->GetMediaBodyPointer(), list->GetMediaBodySize()),
                          BytesOf(vector->GetMediaBodyPointer(), vector->GetMediaBodySize()));
            }
            // A clone made after the block was asked for answers with the same one.
            const std::unique_ptr<ImData> late(single.Clone());
            // Compares addresses, because this clone took over the finished block. For audio both
            // sides are null.
            EXPECT_EQ(single.GetDataPointer(), dynamic_cast<const ImMediaData&>(*late).GetDataPointer());
        }
        // Two sets were counted, one for the list and one for the single vector; the clones added
        // none.
        EXPECT_EQ(0, counter.live);
    }
}

// Clones share elements and properties; the last holder frees them.
TEST(MediaDataVector_NEW, ClonesShareElementsAndProperties)
{
    SmSetCounter counter;
    std::unique_ptr<ImData> clone;
    std::vector<ImMediaData*> items;
    {
        const auto vector = VectorOf({Element(EmPacket::Audio, kTen), Element(EmPacket::Audio, kTen + 20)}, true,
                                     new CmCountingPropertySet(counter, 3));
        // These raw pointers are used after the vector has gone, when only the clone still holds
        // the elements.
        items = vector->GetMediaData();
        clone.reset(vector->Clone());
    }
    auto* copy = dynamic_cast<CmMediaDataVector_NEW*>(clone.get());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(items, copy->GetMediaData());
    EXPECT_EQ(kTen + 20, items[1]->GetBeginTimeStamp());
    EXPECT_EQ(3, TagOf(*copy));
    // One live set, not two, shows that the clone shares the properties; it is still alive
    // although the first vector has ended.
    EXPECT_EQ(1, counter.live);
    clone.reset();
    EXPECT_EQ(0, counter.live);
}
} // namespace
