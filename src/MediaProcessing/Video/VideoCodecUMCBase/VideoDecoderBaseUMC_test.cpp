/*
 * Tests the bookkeeping of the decoder template with a scripted kit in place of a real codec, so
 * each test chooses the bytes taken, the status and the picture of every kit call. The kit object
 * is made inside the decoder and out of the tests' reach, so both sides share the global g_script:
 * tests fill its steps before a call and read its counters afterwards. Pictures still pass through
 * the post-processing stage given to Init. The script must be renewed for each decoder whose
 * counters are compared.
 */
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderBaseUMC.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderUMCTestSupport.h"

#include <gtest/gtest.h>

#include <deque>
#include <new>

namespace NmMediaProcessing
{
namespace
{
using namespace NmUMCTest;

// A kit decoder that follows a script: per GetFrame call, how many bytes it takes, its status
// and whether a 16 x 16 gray picture with the input's tag comes out.
struct SmStep
{
    // Limited to what the input has left, and without effect on a drain, which has no input.
    size_t m_take = 0;
    UMC::Status m_status = UMC::StsOk;
    bool m_picture = false;
};

struct SmScript
{
    // Used up from the front, one step per GetFrame call. An empty queue answers that more data is
    // needed and takes nothing, so a non-null input stays pending as a whole.
    std::deque<SmStep> m_steps;
    int m_calls = 0;
    // Includes the reset that follows each Init, so it is already 1 after the first Decode.
    int m_resets = 0;
    int m_inits = 0;
    uint32_t m_flags = 0;
    uint32_t m_threads = 0;
    // A drain brings no tag of its own, so pictures that come out then carry the tag of the last
    // input.
    uint32_t m_lastTag = UMC::MediaData::NoFrameTag;
};

SmScript g_script;

class CmScriptedKitDecoder
{
public:
    UMC::Status Init(UMC::BaseCodecParams* params)
    {
        auto* decoderParams = dynamic_cast<UMC::VideoDecoderParams*>(params);
        // The stage belongs to the decoder under test, which closes the kit before freeing it.
        m_stage = decoderParams->m_postProcessing;
        g_script.m_flags = decoderParams->m_flags;
        g_script.m_threads = decoderParams->m_threads;
        ++g_script.m_inits;
        return UMC::StsOk;
    }
    UMC::Status GetFrame(UMC::MediaData* in, UMC::MediaData* out)
    {
        ++g_script.m_calls;
        if (g_script.m_steps.empty())
            return UMC::StsNotEnoughData;
        const SmStep step = g_script.m_steps.front();
        g_script.m_steps.pop_front();
        if (in != nullptr)
        {
            in->MoveDataPointer(std::min(step.m_take, in->GetDataSize()));
            g_script.m_lastTag = in->GetFrameTag();
        }
        if (step.m_picture)
        {
            UMC::VideoData picture;
            picture.Init(16, 16, UMC::GRAY, 8);
            picture.Alloc();
            picture.SetFrameTag(g_script.m_lastTag);
            picture.SetFrameType(UMC::IPicture);
            // An error of the stage replaces the scripted status.
            if (const UMC::Status status = m_stage->GetFrame(&picture, out); status != UMC::StsOk)
                return status;
        }
        return step.m_status;
    }
    UMC::Status Reset()
    {
        ++g_script.m_resets;
        return UMC::StsOk;
    }
    UMC::Status Close() { return UMC::StsOk; }

private:
    UMC::VideoProcessing* m_stage = nullptr;
};

using CmScriptedDecoder = CmVideoDecoderBaseUMC<CmScriptedKitDecoder, UMC::VideoDecoderParams, 3>;

class VideoDecoderBaseUMC : public ::testing::Test
{
protected:
    // Also called by the tests that loop over cases, to bring steps and counters back to their
    // defaults before each new decoder.
    void SetUp() override { g_script = SmScript(); }
    SmVideoDecodingResult Call(const uint8_t* data, uint64_t size, uint32_t id, bool expected = true)
    {
        SmVideoDecodingResult result;
        EXPECT_EQ(expected, m_decoder.Decode(data, size, Frame(id), m_image, result));
        return result;
    }

    // Constructed before SetUp renews the script, which does no harm because the kit is first made
    // in Decode.
    CmScriptedDecoder m_decoder{Pool()};
    CmImage m_image;
    uint8_t m_bytes[100] = {};
};

TEST_F(VideoDecoderBaseUMC, APartlyTakenInputContinuesAfterTheBytesTaken)
{
    // The 100 bytes go 40, 0, 60: after the first call 60 are left, after the second still 60,
    // after the third none, so only the third ends the repetition.
    g_script.m_steps = {{40, UMC::StsOk, true}, {0, UMC::StsOk, true}, {60, UMC::StsOk, true}};
    SmVideoDecodingResult first = Call(m_bytes, 100, 4);
    EXPECT_TRUE(first.m_pictureProduced);
    EXPECT_TRUE(first.m_callAgain);
    EXPECT_FALSE(first.m_inputNotConsumed);
    EXPECT_EQ(4u, first.m_frameId);
    SmVideoDecodingResult second = Call(m_bytes, 100, 4);
    EXPECT_TRUE(second.m_callAgain);
    EXPECT_TRUE(second.m_inputNotConsumed) << "nothing taken";
    SmVideoDecodingResult third = Call(m_bytes, 100, 4);
    EXPECT_TRUE(third.m_pictureProduced);
    EXPECT_FALSE(third.m_callAgain);
    EXPECT_FALSE(third.m_inputNotConsumed);
    EXPECT_EQ(Gray, m_image.GetColorFormat());
    EXPECT_EQ(BT601, m_image.GetAttributes().m_subColorFormat);
    EXPECT_TRUE(m_image.GetAttributes().m_keyFrame);
}

TEST_F(VideoDecoderBaseUMC, ADrainWithoutTheRestOfAPendingInputIsAnError)
{
    g_script.m_steps = {{40, UMC::StsNotEnoughData, false}};
    EXPECT_TRUE(Call(m_bytes, 100, 1).m_callAgain);
    SmVideoDecodingResult result;
    try
    {
        // The offset of 40 is pending and no input comes, so Decode throws before the kit is
        // called and forgets the offset.
        m_decoder.Decode(nullptr, 0, SmFrameInfo(), m_image, result);
        ADD_FAILURE() << "no error";
    }
    catch (const CmUMCError& e)
    {
        EXPECT_EQ(UMC::StsFailed, e.GetStatus());
    }
    // The next input starts at its beginning.
    g_script.m_steps = {{100, UMC::StsOk, true}};
    EXPECT_TRUE(Call(m_bytes, 100, 2).m_pictureProduced);
}

TEST_F(VideoDecoderBaseUMC, StatusesDecideSuccessResetAndRebuild)
{
    struct SmCase
    {
        UMC::Status m_status;
        size_t m_take;
        bool m_ok;
        int m_resets; // kit resets before the next call's kit call
        int m_inits;  // kit initialisations by then
    };
    // Init brings one reset. The statuses that note a reset add a second one on the next call;
    // StsInitFailed also ends at two, but through a second kit with its own Init. After
    // StsSyncNotFound with 10 bytes taken the next call continues with the other 90.
    for (const SmCase& c :
         {SmCase{UMC::StsNotEnoughData, 100, true, 1, 1}, SmCase{UMC::StsSyncNotFound, 100, true, 1, 1},
          SmCase{UMC::StsSyncNotFound, 10, false, 1, 1}, SmCase{UMC::StsInvalidStream, 10, false, 2, 1},
          SmCase{UMC::StsUnsupported, 100, false, 2, 1}, SmCase{UMC::StsFailed, 100, false, 2, 1},
          SmCase{UMC::StsInitFailed, 100, false, 2, 2}})
    {
        SetUp();
        CmScriptedDecoder decoder(Pool());
        g_script.m_steps = {{c.m_take, c.m_status, false}};
        SmVideoDecodingResult result;
        if (c.m_status == UMC::StsInitFailed)
            EXPECT_THROW(decoder.Decode(m_bytes, 100, Frame(1), m_image, result), CmUMCError);
        else
            EXPECT_EQ(c.m_ok, decoder.Decode(m_bytes, 100, Frame(1), m_image, result)) << c.m_status;
        EXPECT_FALSE(result.m_pictureProduced);
        g_script.m_steps = {{100, UMC::StsOk, true}};
        EXPECT_TRUE(decoder.Decode(m_bytes, 100, Frame(2), m_image, result)) << c.m_status;
        EXPECT_EQ(c.m_resets, g_script.m_resets) << c.m_status;
        EXPECT_EQ(c.m_inits, g_script.m_inits) << c.m_status;
    }
    SetUp();
    CmScriptedDecoder decoder(Pool());
    g_script.m_steps = {{100, UMC::StsAllocation, false}};
    SmVideoDecodingResult result;
    // An allocation failure surfaces as std::bad_alloc, not as CmUMCError like the other thrown
    // statuses.
    EXPECT_THROW(decoder.Decode(m_bytes, 100, Frame(1), m_image, result), std::bad_alloc);
}

TEST_F(VideoDecoderBaseUMC, DrainingReturnsHeldPicturesThenResets)
{
    // The first step takes the input without a picture, and the next two give one picture each to
    // the null calls. The third null call finds the script empty, which ends the drain.
    g_script.m_steps = {{100, UMC::StsNotEnoughData, false}, {0, UMC::StsOk, true}, {0, UMC::StsOk, true}};
    Call(m_bytes, 100, 8);
    for (int i = 0; i < 2; ++i)
    {
        SmVideoDecodingResult result = Call(nullptr, 0, 0);
        EXPECT_TRUE(result.m_pictureProduced);
        EXPECT_TRUE(result.m_callAgain);
        EXPECT_TRUE(result.m_inputNotConsumed);
    }
    SmVideoDecodingResult last = Call(nullptr, 0, 0);
    EXPECT_FALSE(last.m_callAgain);
    EXPECT_FALSE(last.m_pictureProduced);
    const int resets = g_script.m_resets;
    Call(m_bytes, 100, 9);
    // The reset is only noted by the last drain call and carried out by the next Decode, hence
    // exactly one more.
    EXPECT_EQ(resets + 1, g_script.m_resets);
}

TEST_F(VideoDecoderBaseUMC, SettingsBecomeKitFlagsAndRebuildTheKit)
{
    struct SmCase
    {
        std::function<void(SmVideoDecoderSettings&)> m_change;
        uint32_t m_flags;
        uint32_t m_threads;
    };
    // The first row changes nothing and shows that 0x4 is in the flags of every kit; the rows
    // below add one flag or change the thread count.
    for (const SmCase& c :
         std::vector<SmCase>{{[](SmVideoDecoderSettings&) {}, 0x4, 1},
                             {[](SmVideoDecoderSettings& s) { s.m_lowLatency = true; }, 0x20000004, 1},
                             {[](SmVideoDecoderSettings& s) { s.m_decodingMode = 2; }, 0x80000004, 1},
                             {[](SmVideoDecoderSettings& s) { s.m_decodingMode = 1; }, 0x40000004, 1},
                             {[](SmVideoDecoderSettings& s) { s.m_option2 = 1; }, 0x10000004, 1},
                             {[](SmVideoDecoderSettings& s) { s.m_grayscale = true; }, 0x08000004, 1},
                             {[](SmVideoDecoderSettings& s) { s.m_threadCount = -1; }, 0x4, 0},
                             {[](SmVideoDecoderSettings& s) { s.m_threadCount = 6; }, 0x4, 6}})
    {
        SetUp();
        CmScriptedDecoder decoder(Pool());
        SmVideoDecodingResult result;
        decoder.Decode(m_bytes, 100, Frame(1), m_image, result);
        SmVideoDecoderSettings settings;
        c.m_change(settings);
        decoder.SetSettings(settings);
        decoder.Decode(m_bytes, 100, Frame(1), m_image, result);
        EXPECT_EQ(c.m_flags, g_script.m_flags);
        EXPECT_EQ(c.m_threads, g_script.m_threads);
        // Only the row with default flags and one thread keeps its first kit. The row with -1
        // threads has the default flags too, but its count of 0 makes it expect two.
        EXPECT_EQ(c.m_flags == 0x4 && c.m_threads == 1 ? 1 : 2, g_script.m_inits) << c.m_flags;
    }
    SetUp();
    CmScriptedDecoder decoder(Pool());
    SmVideoDecodingResult result;
    decoder.Decode(m_bytes, 100, Frame(1), m_image, result);
    SmVideoDecoderSettings settings;
    settings.m_maxWidth = 100;
    settings.m_scaleDivisor = 0;
    decoder.SetSettings(settings);
    g_script.m_steps = {{100, UMC::StsOk, true}};
    EXPECT_TRUE(decoder.Decode(m_bytes, 100, Frame(1), m_image, result));
    EXPECT_EQ(1, g_script.m_inits) << "the box and the divisor need no new kit";
    EXPECT_EQ(16u, m_image.GetWidth()) << "a divisor of 0 is read as 1";
}

TEST_F(VideoDecoderBaseUMC, ResetForgetsAPendingInput)
{
    m_decoder.Reset();
    EXPECT_EQ(0, g_script.m_resets) << "no kit yet";
    g_script.m_steps = {{40, UMC::StsNotEnoughData, false}};
    EXPECT_TRUE(Call(m_bytes, 100, 1).m_callAgain);
    m_decoder.Reset();
    // One reset comes from making the kit, the other from the explicit call.
    EXPECT_EQ(2, g_script.m_resets);
    g_script.m_steps = {{100, UMC::StsOk, true}};
    EXPECT_FALSE(Call(m_bytes, 100, 2).m_callAgain) << "the new input starts at its beginning";
}
} // namespace
} // namespace NmMediaProcessing
