/*
 * Checks the packets and the in-place normalisation of the JPEG encoder wrapper. Striped gray
 * pictures with a chosen interlacing go through DoEncode, and the resulting packet is read back
 * through its getters. One test covers the fixed packet fields and the failing inputs, the other
 * the interlacing and orientation flags with and without a kept picture format.
 */
#include "MediaProcessing/Video/VideoCodecJPEG/SimpleJPEGEncoderWrapper.h"

#include "MediaProcessing/Image/Image.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"

#include <gtest/gtest.h>

namespace NmMediaProcessing
{
namespace
{
// A gray picture of horizontal stripes, so that deinterlacing changes it.
CmImage Stripes(interlacing_t interlacing)
{
    CmImage image;
    image.AllocateWithDefaultAlignment(64, 48, Gray);
    auto& plane = image.Allocator().GetWriteablePlane(0);
    // Even rows hold 40 and odd rows 200, so each field is uniform by itself and the two differ
    // strongly.
    for (uint64_t y = 0; y < 48; ++y)
        for (uint64_t x = 0; x < 64; ++x)
            *plane.GetPixelAddress(x, y) = y % 2 == 0 ? 40 : 200;
    image.GetAttributes().m_interlacing = interlacing;
    image.GetAttributes().m_subColorFormat = BT601;
    // The last digits are not a whole second, so a time cut to seconds would fail the comparisons.
    image.GetAttributes().m_timeStamp = NmTimeStamp::CmTimeStamp(int64_t{1600000000250});
    return image;
}

TEST(SimpleJPEGEncoderWrapper, PacketCarriesTheJpegWithCodecKeyFlagAndTimes)
{
    CmSimpleJPEGEncoderWrapper wrapper;
    CmSimpleJPEGEncoderWrapper::byte_data_ptr_t output;
    const CmImage image = Stripes(Progressive);
    ASSERT_TRUE(wrapper.DoEncode(image, output, 80, true, false));
    auto* packet = dynamic_cast<NmGenericByteData::CmGenericVideoStreamDataPacket*>(output.Get());
    ASSERT_NE(nullptr, packet);
    EXPECT_EQ(16u, packet->GetType());
    EXPECT_EQ(1u, packet->GetCodec());
    EXPECT_TRUE(packet->IsKeyFrame());
    EXPECT_EQ(0u, packet->GetSequenceNumber());
    EXPECT_EQ(1600000000250, packet->GetFrameTime().GetMilliseconds());
    EXPECT_EQ(1600000000250, packet->GetSequenceBeginTime().GetMilliseconds());
    ASSERT_GT(packet->GetPayloadSize(), 4u);
    // A JPEG file starts with the marker FF D8 and ends with FF D9.
    EXPECT_EQ(0xFF, packet->GetPayload()[0]);
    EXPECT_EQ(0xD8, packet->GetPayload()[1]);
    EXPECT_EQ(0xD9, packet->GetPayload()[packet->GetPayloadSize() - 1]);

    // `output` still holds the packet of the first call here, so the null checks prove that a
    // throw and a false return both clear it.
    EXPECT_THROW(wrapper.DoEncode(image, output, 101, true, false), NmError::CmIntegrityError);
    EXPECT_EQ(nullptr, output.Get());
    EXPECT_FALSE(wrapper.DoEncode(CmImage(), output, 50, true, false));
    EXPECT_EQ(nullptr, output.Get());
}

TEST(SimpleJPEGEncoderWrapper, KeptPictureFormatIsDescribedInTheFlagsOtherwiseNormalised)
{
    // The first two fields are the input and the others the expected flags. The fifth row is
    // interlaced but not kept, so it must read back like the progressive one.
    const struct
    {
        interlacing_t interlacing;
        bool keep;
        bool interlaced;
        uint32_t kind;
        bool firstField;
    } cases[] = {
        {TwoFieldsInterleavedTopFirst, true, true, 0, true},    {TwoFieldsInterleavedBottomFirst, true, true, 0, false},
        {TwoFieldsSeparateBottomFirst, true, true, 1, false},   {TopFieldOnly, true, true, 3, true},
        {TwoFieldsInterleavedTopFirst, false, false, 0, false}, {Progressive, true, false, 0, false},
    };
    CmSimpleJPEGEncoderWrapper wrapper;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.interlacing) + (c.keep ? " kept" : ""));
        CmImage image = Stripes(c.interlacing);
        // Every case has a half turn, which makes the orientation code depend on `keep` alone.
        image.GetAttributes().m_orientation.m_quarterTurns = 2;
        CmSimpleJPEGEncoderWrapper::byte_data_ptr_t output;
        ASSERT_TRUE(wrapper.DoEncode(image, output, 80, c.keep, false));
        auto* packet = dynamic_cast<NmGenericByteData::CmGenericVideoStreamDataPacket*>(output.Get());
        ASSERT_NE(nullptr, packet);
        // The start values differ from those of a progressive packet, and no row expects kind 99,
        // so a getter that leaves its outputs alone is noticed.
        bool interlaced = true;
        bool firstField = true;
        uint32_t kind = 99;
        ASSERT_TRUE(packet->GetInterlacing(interlaced, firstField, kind));
        EXPECT_EQ(c.interlaced, interlaced);
        EXPECT_EQ(c.kind, kind);
        EXPECT_EQ(c.firstField, firstField);
        uint32_t orientation = 99;
        ASSERT_TRUE(packet->GetOrientationCode(orientation));
        // A half turn is kept as flip and mirror; normalised images are upright.
        EXPECT_EQ(c.keep, orientation != 0);
        // The caller's image is left alone.
        EXPECT_EQ(c.interlacing, image.GetAttributes().m_interlacing);
    }
    // DoEncodeImage, unlike DoEncode, changes the image it is given, so the normalised state is
    // visible on `image` itself.
    uint8_t* data = nullptr;
    uint64_t size = 0;
    CmImage image = Stripes(TwoFieldsInterleavedTopFirst);
    ASSERT_TRUE(wrapper.DoEncodeImage(80, false, false, image, data, size));
    EXPECT_EQ(Progressive, image.GetAttributes().m_interlacing);
}
} // namespace
} // namespace NmMediaProcessing
