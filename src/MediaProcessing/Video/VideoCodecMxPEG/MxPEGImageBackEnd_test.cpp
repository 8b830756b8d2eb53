/*
 * Drives the back end by hand in the order a decoder would: resolution, frame info, frame start,
 * then tiles. The returned pointers and row skips show whether a tile goes into the picture or
 * into scratch memory, and the width of the image shows which allocation is in force. No stream is
 * decoded, so pixel values are not checked.
 */
#include "MediaProcessing/Video/VideoCodecMxPEG/MxPEGImageBackEnd.h"

#include "Primitives/Common/GenericError.h"

#include <gtest/gtest.h>

namespace NmMediaProcessing
{
namespace
{
// The back end uses only width and height of this; it asks the frame receiver whether a frame is a
// key frame.
mx::mxmFrameInfo Info(int32_t width, int32_t height, bool key)
{
    mx::mxmFrameInfo info;
    info.width = width;
    info.height = height;
    info.keyFrame = key;
    return info;
}

TEST(MxPEGImageBackEnd, RefusesOtherFormatsAndSizes)
{
    CmMxPEGImageBackEnd backEnd(nullptr);
    const struct
    {
        int32_t width;
        int32_t height;
        int32_t format;
        const char* message;
    } cases[] = {
        {320, 240, mx::MxPEGGray, "Can only handle YUV4:2:0 format"},
        {320, 240, mx::MxPEGYUV422, "Can only handle YUV4:2:0 format"},
        {0, 240, mx::MxPEGYUV420, "Bad image dimensions"},
        {320, 32768, mx::MxPEGYUV420, "Bad image dimensions"},
    };
    for (const auto& c : cases)
    {
        try
        {
            backEnd.videoResolutionChanged(c.width, c.height, c.format);
            ADD_FAILURE() << c.message;
        }
        catch (const NmError::CmIntegrityError& error)
        {
            EXPECT_EQ(2, error.GetErrorCode());
            // Searches for the message within the text, so anything the error puts around it does
            // not matter.
            EXPECT_NE(std::string::npos, std::string(error.what()).find(c.message));
        }
    }
    // The largest and the smallest side that pass the check.
    EXPECT_NO_THROW(backEnd.videoResolutionChanged(32767, 1, mx::MxPEGYUV420));
}

TEST(MxPEGImageBackEnd, TilesOutsideThePictureGoToScratchAndTheDivisorIsClamped)
{
    mx::UndecodedMxPEGFrameReceiverWrapper receiver;
    CmMxPEGImageBackEnd backEnd(&receiver);
    backEnd.videoResolutionChanged(64, 32, mx::MxPEGYUV420);
    backEnd.setFrameInfo(Info(64, 32, true));
    backEnd.videoFrameStarted();
    uint8_t* y = nullptr;
    uint8_t* cb = nullptr;
    uint8_t* cr = nullptr;
    uint32_t skips[3] = {};
    // The last tile of a picture of 4 x 2 tiles. Its right edge is (3 + 1) * 16 = 64, equal to the
    // width, so it still lies inside, and its luma starts at pixel (48, 16).
    backEnd.provideVideoTileTargetBuffers(3, 1, y, skips[0], cb, skips[1], cr, skips[2]);
    backEnd.videoTileCompleted();
    const CmImage picture = backEnd.GetImage();
    ASSERT_TRUE(picture.IsValid());
    EXPECT_EQ(64u, picture.GetWidth());
    const uint8_t* last = picture.Allocator().GetPlane(0).GetPixelAddress(48, 16);
    // The size is a whole number of tiles, so GetImage does not crop and the address can be
    // compared with that of the picture itself.
    EXPECT_EQ(last, y);
    EXPECT_EQ((picture.Allocator().GetPlane(0).GetRowStride() - 16) / 4, skips[0]);

    // A larger delta frame: the picture stays and its tiles beyond it land in scratch memory.
    backEnd.videoResolutionChanged(640, 480, mx::MxPEGYUV420);
    backEnd.setFrameInfo(Info(640, 480, false));
    backEnd.videoFrameStarted();
    // The first column right of the 64 x 32 picture, the first row below it, and the last tile of
    // the 640 x 480 frame.
    for (const auto& [x, row] : {std::pair<uint32_t, uint32_t>{4, 0}, {0, 2}, {39, 29}})
    {
        backEnd.provideVideoTileTargetBuffers(x, row, y, skips[0], cb, skips[1], cr, skips[2]);
        const CmImage kept = backEnd.GetImage();
        const auto& plane = kept.Allocator().GetPlane(0);
        EXPECT_TRUE(y < plane.GetData() || y >= plane.GetData() + plane.GetSizeInBytes()) << x << "," << row;
        EXPECT_EQ(0u, skips[0]);
        backEnd.videoTileCompleted();
    }
    EXPECT_EQ(64u, backEnd.GetImage().GetWidth());

    // Divisor 0 is clamped to 1 and keeps 64. Divisors 17 and 1000 become 16, which leaves one
    // pixel for each of the four tiles, and 3 gives four tiles of 5 pixels.
    for (const auto& [divisor, width] : {std::pair<uint32_t, uint64_t>{0, 64}, {17, 4}, {1000, 4}, {16, 4}, {3, 20}})
    {
        // No receiver is needed: the picture is still invalid, so the first tile allocates it
        // without a key frame.
        CmMxPEGImageBackEnd shrinking(nullptr);
        shrinking.SetScaleDivisor(divisor);
        shrinking.videoResolutionChanged(64, 32, mx::MxPEGYUV420);
        shrinking.setFrameInfo(Info(64, 32, true));
        shrinking.videoFrameStarted();
        for (uint32_t x = 0; x < 4; ++x)
            for (uint32_t row = 0; row < 2; ++row)
            {
                shrinking.provideVideoTileTargetBuffers(x, row, y, skips[0], cb, skips[1], cr, skips[2]);
                // Runs the shrinking for each tile, including divisor 16, where no chroma sample
                // is left to write.
                shrinking.videoTileCompleted();
            }
        EXPECT_EQ(width, shrinking.GetImage().GetWidth()) << divisor;
    }
}

TEST(MxPEGImageBackEnd, ComponentNamesAndCounter)
{
    CmMxPEGImageBackEnd backEnd(nullptr);
    EXPECT_EQ((mx::mxmStringList{"MxPEGImageBackEnd", "IComponent", "IMxPEGTileReceiver", "IErrorState"}),
              backEnd.enumerateInterfaces());
    EXPECT_EQ((mx::mxmStringList{"MxPEGImageBackEnd"}), backEnd.getProperty("_id"));
    EXPECT_TRUE(backEnd.getProperty("name").empty());
    backEnd.videoFrameStarted();
    backEnd.videoFrameStarted();
    EXPECT_EQ(2u, backEnd.frameCounter());
    backEnd.setErrorState();
    EXPECT_TRUE(backEnd.errorState());
    // One call has to clear both the error state and the counter.
    backEnd.reset();
    EXPECT_FALSE(backEnd.errorState());
    EXPECT_EQ(0u, backEnd.frameCounter());
}
} // namespace
} // namespace NmMediaProcessing
