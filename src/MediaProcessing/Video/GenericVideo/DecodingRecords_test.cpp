/*
 * Tests the small types that pass between decoders and their callers: the frame description, the
 * decoding result, the decoder error and the consumer interfaces. Most expectations are literal
 * numbers, which pins the values of the enums and of the defaults.
 */
#include "MediaProcessing/Video/GenericVideo/DecoderConsumer.h"
#include "MediaProcessing/Video/GenericVideo/FrameInfo.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecoderError.h"
#include "MediaProcessing/Video/GenericVideo/VideoDecodingResult.h"
#include "MediaProcessing/Common/MediaProcessingError.h"
#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

using namespace NmMediaProcessing;

TEST(FrameInfo, CompareSetsOneBitPerDifferingField)
{
    const SmFrameInfo none;
    EXPECT_EQ(0xFFFFFFFFu, none.m_frameId);
    EXPECT_EQ(NmTimeStamp::CmTimeStamp(0), none.m_timeStamp);
    EXPECT_FALSE(none.m_keyFrame);

    SmFrameInfo key = none;
    key.m_keyFrame = true;
    SmFrameInfo later = none;
    later.m_timeStamp = NmTimeStamp::CmTimeStamp(1000);
    // Differs from `none` in all three fields, so its mask is 1 + 2 + 4 = 7.
    SmFrameInfo all;
    all.m_frameId = 3;
    all.m_timeStamp = NmTimeStamp::CmTimeStamp(1);
    all.m_keyFrame = true;
    const struct
    {
        const SmFrameInfo& other;
        uint32_t mask;
    } cases[] = {{none, 0}, {key, 4}, {later, 2}, {all, 7}};
    for (const auto& c : cases)
    {
        // Compared in both orders, as the mask must not depend on which frame comes first.
        EXPECT_EQ(c.mask, SmFrameInfo::Compare(none, c.other));
        EXPECT_EQ(c.mask, SmFrameInfo::Compare(c.other, none));
    }
    // Id 0 is a real frame, distinct from the default 0xFFFFFFFF that means no frame, so just bit
    // 1 is set.
    SmFrameInfo id = none;
    id.m_frameId = 0;
    EXPECT_EQ(1u, SmFrameInfo::Compare(none, id));
}

TEST(VideoDecodingResult, ResetGivesTheValuesOfANewResult)
{
    // Each field checked below is first moved off its default, so one that Reset forgets fails the
    // test.
    SmVideoDecodingResult result;
    result.m_frameId = 5;
    result.m_callAgain = true;
    result.m_pictureProduced = true;
    result.m_inputNotConsumed = true;
    result.m_decoderImplementation = 7;
    result.Reset();
    // The same expectations run over the reset result and a new one, which keeps Reset in step
    // with the member initialisers.
    for (const SmVideoDecodingResult& r : {result, SmVideoDecodingResult()})
    {
        EXPECT_EQ(0xFFFFFFFFu, r.m_frameId);
        EXPECT_FALSE(r.m_callAgain);
        EXPECT_FALSE(r.m_pictureProduced);
        EXPECT_FALSE(r.m_inputNotConsumed);
        EXPECT_EQ(0u, r.m_decoderImplementation);
    }
}

TEST(VideoDecoderError, IsAMediaProcessingErrorWhoseCloneKeepsTheCode)
{
    const CmVideoDecoderError error("here", "No adapters able to decode stream", NoAdapterForStream);
    // Clone hands back a base class pointer; the casts below show that the copy is still a decoder
    // error and was not cut down to its base.
    const std::unique_ptr<NmError::CmError> clone = error.Clone();
    const auto* copy = dynamic_cast<const CmVideoDecoderError*>(clone.get());
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(3, copy->GetErrorCode());
    EXPECT_EQ("No adapters able to decode stream", copy->GetMessage());
    EXPECT_NE(nullptr, dynamic_cast<const CmMediaProcessingError*>(clone.get()));
    // A handler for integrity errors therefore does not catch a decoder error.
    EXPECT_EQ(nullptr, dynamic_cast<const NmError::CmIntegrityError*>(clone.get()));
}

namespace
{
// Overrides just the pure virtual method, so the type number and the reaction to errors tested
// below are the inherited ones.
class CmCountingImageConsumer final : public ImImageConsumer
{
public:
    void OnImage(CmImage&) override {}
};

class CmCountingSurfaceConsumer final : public ImSurfaceConsumer
{
public:
    void OnSurface(std::shared_ptr<CmDxSurface>&) override {}
};
} // namespace

TEST(DecoderConsumer, TypesAndTheDefaultReactionToErrors)
{
    ImDecoderConsumer plain;
    CmCountingImageConsumer images;
    CmCountingSurfaceConsumer surfaces;
    EXPECT_EQ(0u, plain.GetConsumerType());
    EXPECT_EQ(1u, images.GetConsumerType());
    EXPECT_EQ(2u, surfaces.GetConsumerType());
    // Passes by returning: the default must not throw.
    plain.OnDecodingFailed();

    const NmError::CmIntegrityError inner("inner place", "bad frame", 1);
    // The casts give the list's elements one pointer type; without them it could not be deduced.
    for (ImDecoderConsumer* consumer :
         {&plain, static_cast<ImDecoderConsumer*>(&images), static_cast<ImDecoderConsumer*>(&surfaces)})
    {
        try
        {
            consumer->OnException(inner);
            ADD_FAILURE() << "no error";
        }
        catch (const CmVideoProcessingError& error)
        {
            EXPECT_EQ("Exception passed to consumer interface", error.GetMessage());
            // rfind with position 0 can match only at the start, so this is a prefix test. It
            // stops before the line number, which may change with any edit of the source.
            EXPECT_EQ(0u, error.GetLocation().rfind("NmMediaProcessing::ImDecoderConsumer::OnException (line ", 0))
                << error.GetLocation();
            // An ASSERT, because the next line dereferences the pointer.
            ASSERT_NE(nullptr, error.GetInnerError());
            EXPECT_EQ("bad frame", error.GetInnerError()->GetMessage());
        }
    }
}
