/*
 * Checks the shared behaviour of the image queues through a minimal concrete queue and a provider
 * that records its calls. Each test builds a queue from window parameters, puts in pictures or
 * bare time stamps, calls one operation and compares the outcome with a table or with ffmpeg's
 * result. The fixture sets up two display adapters first, because pictures have to live on a
 * device. The provider is shared by all queues of one test, so loops that compare its calls empty
 * the list in every round.
 */
#include "Toolkits/Renderer/ImageQueueRandomAccess.h"

#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "MediaProcessing/Video/DxSurface/DxSurfaceTestSupport.h"
#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "MediaProcessing/Video/Transformation/TransformationTestSupport.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "TestSupport/EncodedVideo.h"
#include "Toolkits/Framework/Core/MediaDataTestSupport.h"
#include "Toolkits/Renderer/ImageQueueTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace NmToolkit
{
namespace
{
using NmMediaProcessing::CmDxSurface;
using NmStreamAnalyzerTest::kStart;
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;
using parameters_t = CmImageQueue::parameters_t;
namespace Surfaces = NmMediaProcessing::NmDxSurfaceTest;

// Held as uint32_t because surfaces and the test helpers take and return formats as plain numbers.
constexpr uint32_t Bgra = DXGI_FORMAT_B8G8R8A8_UNORM;

// A provider that writes down what the queue asks and hands out the data a test gives it.
class CmScriptedProvider : public ImVideoDataProvider
{
public:
    uint32_t GetCodec() override { return 10; }
    // The settings test expects this 7 back for decoding mode 0, while the other modes there give
    // numbers of their own.
    uint32_t GetDecoderImplementation() override { return 7; }
    // Only the maximum extent is written down, so a changed decoder option shows up as a call but
    // not by its value.
    void SetDecoderSettings(const NmMediaProcessing::SmVideoDecoderSettings& settings) override
    {
        calls.push_back("settings " + std::to_string(settings.m_maxWidth) + "x" + std::to_string(settings.m_maxHeight));
    }
    // Keeps the XML and not the pointer, so a test can compare it with a selection it creates
    // itself. The selection must not be null.
    void UpdateStreamSelection(std::shared_ptr<ImStreamSelection> selection) override
    {
        calls.push_back("selection " + selection->GetXml());
    }
    void RecreateDecoder() override {}
    void ClearCache(int64_t begin, int64_t end) override
    {
        calls.push_back("clear " + std::to_string(begin) + " " + std::to_string(end));
    }
    void ClearAll() override {}
    double GetPrefetchSpeed() override { return 0; }
    void SetPrefetchSpeed(double) override {}
    CmTimeSpan GetFrameSpan(const CmTimeStamp&) override { return {}; }
    uint32_t GetSurface(const CmTimeStamp&, uint32_t, std::shared_ptr<CmDxSurface>&,
                        std::shared_ptr<ImPrivacyMaskProperty>&) override
    {
        return 0;
    }
    // The requested time is ignored: as long as `data` is filled, every request gets the same
    // packet. A test can therefore ask for a time the packet has no picture for and see the queue
    // itself turn it down. Empty `data` stands for a recording with nothing there.
    void GetDataAt(std::unique_ptr<ImData>& out, const CmTimeStamp&, std::shared_ptr<ImPrivacyMaskProperty>&) override
    {
        out = data.empty() ? nullptr : NmToolkitTest::MediaDataOver(data, nullptr, dataTime, dataTime);
    }
    bool FindTime(const CmTimeStamp&, uint32_t, CmTimeStamp&) override { return false; }
    bool MoveFirst() override { return false; }
    bool MoveLast() override { return false; }
    bool MoveNext() override { return false; }
    bool MovePrevious() override { return false; }
    bool MoveNextSequence() override { return false; }
    bool MovePreviousSequence() override { return false; }
    bool MoveTo(const CmTimeStamp&, uint32_t) override { return false; }
    bool GetCurrentDataTime(CmTimeStamp&) override { return false; }
    bool HasGapAt(const CmTimeStamp&) override { return false; }
    void CheckCodecChange() override {}
    void GetAdapterDescription(std::string&, std::string&) override {}

    std::vector<std::string> calls;
    std::vector<uint8_t> data; // one video stream packet
    CmTimeStamp dataTime;
};

// The shared part of the queues with nothing of a mode's own: it only lets the test look in.
class CmBareQueue : public CmImageQueueRandomAccess
{
public:
    // Scaling is allowed unless a test says otherwise, since most limits on the decoder's output
    // size apply only then.
    CmBareQueue(std::shared_ptr<ImVideoDataProvider> provider, const parameters_t& parameters, bool scaling = true,
                std::shared_ptr<CmDigitalZoomController> zoom = nullptr)
        : CmImageQueueRandomAccess(std::move(provider), parameters, 5, std::move(zoom))
        , m_scaling(scaling)
    {
    }

    bool GetImage(CmImageDetails&) override { return false; }
    void GetCurrentSurface(std::shared_ptr<CmDxSurface>&) override {}
    bool AllowsDecoderScaling() override { return m_scaling; }
    bool IsLiveDecoding() override { return false; }
    void OnDigitalZoomChanged() override {}
    // ClearCache calls this with the queue lock held, so m_images is read without taking it.
    // Whether images were left at that moment shows that the clearing came before the refresh.
    void Refresh(int64_t begin, int64_t end) override
    {
        refreshes.push_back({begin, end});
        refreshedWithImages = !m_images.empty();
    }

    // Images of these times, each begun at the one before and ended at the one after.
    void Queue(const std::vector<int64_t>& times)
    {
        m_images.clear();
        for (size_t i = 0; i < times.size(); ++i)
        {
            // Two by two pixels are enough, as the tests that use these images look only at their
            // times.
            auto surface = std::make_shared<CmDxSurface>(2, 2);
            surface->SetTimeStamp(CmTimeStamp(kStart + times[i]));
            CmImageDetails image(surface);
            // The first image keeps the default begin and the last the default end, having no
            // neighbour to take them from.
            if (i > 0)
                image.m_beginTime = CmTimeStamp(kStart + times[i - 1]);
            if (i + 1 < times.size())
                image.m_endTime = CmTimeStamp(kStart + times[i + 1]);
            m_images.push_back(image);
        }
    }
    // Leaves only images with a neighbour's time on both sides, so the span of the queue is fully
    // known. Needs at least two images, because popping from an empty container is undefined.
    void TrimEnds()
    {
        m_images.pop_front();
        m_images.pop_back();
    }
    // Times come back relative to kStart, the same scale that Queue takes, so the tables can use
    // small numbers.
    std::vector<int64_t> Times() const
    {
        std::vector<int64_t> times;
        for (const CmImageDetails& image : m_images)
            times.push_back(image.m_surface->TimeStamp().GetMilliseconds() - kStart);
        return times;
    }
    // DropDue works on m_images, so the queue lock is held around it here. `time` is relative to
    // kStart like the times given to Queue.
    bool DropDueLocked(int64_t time, bool forward)
    {
        NmThread::CmCriticalSectionScope guard(m_queueLock, true);
        return DropDue(kStart + time, forward);
    }
    bool RefreshFlag() const { return m_refresh; }
    NmMediaProcessing::SmDxTargetSize Target() const { return m_displayTransformer.TargetSize(); }
    uint32_t State() const { return m_decoderState; }

    std::vector<std::pair<int64_t, int64_t>> refreshes;
    bool refreshedWithImages = false;

protected:
    void OnReset() override { ++resets; }

public:
    int resets = 0;

private:
    bool m_scaling;
};

// Sides may be zero or negative, which the tests use for a window without extent and for no window
// at all. Everything else keeps its default, so two calls with the same arguments give equal
// parameters.
parameters_t Window(int32_t width, int32_t height, bool keepAspectRatio = false)
{
    parameters_t parameters;
    parameters.windowWidth = width;
    parameters.windowHeight = height;
    parameters.keepAspectRatio = keepAspectRatio;
    return parameters;
}

class ImageQueueTest : public testing::Test
{
protected:
    // The members are built before this body runs, so the fault scope is already there when the
    // adapters are injected.
    ImageQueueTest() { NmImageQueueTest::UseTwoAdapters(); }

    // A BGRA picture of ffmpeg's test pattern on the adapter at `index`.
    std::shared_ptr<CmDxSurface> Picture(uint32_t width, uint32_t height, uint32_t index = 0, uint32_t format = Bgra)
    {
        // Index 0 is the adapter with an output and index 1 the one without, in the order
        // UseTwoAdapters injects them.
        auto surface = Surfaces::Surface(width, height, format, Surfaces::Device(index), format == Bgra ? 3 : 0);
        NmMediaProcessing::NmTransformationTest::WriteRaw(
            *surface, Surfaces::TestSourceFrame(width, height, format == Bgra ? "bgra" : "nv12"));
        return surface;
    }

    // Must stay a member: it has to exist before the constructor's body and last as long as the
    // test.
    NmPlatform::CmD3D11FaultScope m_faults;
    std::shared_ptr<CmScriptedProvider> m_provider = std::make_shared<CmScriptedProvider>();
};

// A new queue starts with the refresh flag up. An update with equal parameters returns false and
// lowers it; a different buffer length alone returns true and raises it again. Reset then has to
// empty the queue and call OnReset exactly once.
TEST_F(ImageQueueTest, EqualParametersChangeNothingAndEndARefresh)
{
    CmBareQueue queue(m_provider, Window(320, 240));
    EXPECT_TRUE(queue.RefreshFlag());
    EXPECT_FALSE(queue.UpdateRenderingParameters(Window(320, 240)));
    EXPECT_FALSE(queue.RefreshFlag());
    parameters_t buffered = Window(320, 240);
    buffered.bufferLength = 1;
    EXPECT_TRUE(queue.UpdateRenderingParameters(buffered));
    EXPECT_TRUE(queue.RefreshFlag());
    queue.Queue({0, 40});
    queue.Reset();
    EXPECT_EQ(1, queue.resets);
    EXPECT_TRUE(queue.Times().empty());
}

// The extent the display transformer scales a picture to for the window; the picture has square
// pixels afterwards, and the extent it reports (to the rendering information) is its own.
TEST_F(ImageQueueTest, PicturesAreScaledToTheWindowButNeverEnlarged)
{
    // Odd sides are rounded up to even ones, so 321x241 becomes 322x242. With the aspect kept,
    // 1920x1080 in a 400x400 window gives 400 * 1080 / 1920 = 225, rounded to 226, and 640x480 in
    // 600x300 is bound by the height: 300 * 640 / 480 = 400. Without a window the pixel aspect
    // decides: 2.0 widens 320 to 640, and 0.5 heightens 240 to 480.
    const struct
    {
        const char* name;
        uint32_t width, height;
        double aspect; // pixel aspect ratio, width over height
        parameters_t parameters;
        int32_t expectedWidth, expectedHeight;
    } cases[] = {
        {"a window without width", 640, 480, 1.0, Window(0, 300), 256, 256},
        {"odd window sides", 640, 480, 1.0, Window(321, 241), 322, 242},
        {"kept aspect, narrower window", 1920, 1080, 1.0, Window(400, 400, true), 400, 226},
        {"kept aspect, wider window", 640, 480, 1.0, Window(600, 300, true), 400, 300},
        {"square pixels are not enlarged", 320, 240, 1.0, Window(1280, 960), 320, 240},
        {"wide pixels are stretched to the window", 320, 240, 2.0, Window(1280, 960), 1280, 960},
        {"no window: the display extent, widened", 320, 240, 2.0, Window(-1, 100), 640, 240},
        {"no window: the display extent, heightened", 320, 240, 0.5, Window(100, -1), 320, 480},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmBareQueue queue(m_provider, c.parameters);
        // Made anew for each case, because PrepareForDisplay leaves the scaled picture in
        // `surface`.
        std::shared_ptr<CmDxSurface> surface = Picture(c.width, c.height);
        surface->SetFirstScaleFactor(c.aspect);
        surface->SetSecondScaleFactor(c.aspect);
        queue.PrepareForDisplay(surface);
        EXPECT_EQ((NmMediaProcessing::SmDxTargetSize{c.expectedWidth, c.expectedHeight}), queue.Target());
        const auto size = surface->Size();
        EXPECT_EQ(c.expectedWidth, static_cast<int32_t>(size.m_width));
        EXPECT_EQ(c.expectedHeight, static_cast<int32_t>(size.m_height));
        const auto display = surface->DisplaySize();
        EXPECT_EQ(c.expectedWidth, display.m_width);
        EXPECT_EQ(c.expectedHeight, display.m_height);
        // The pixel aspect has gone into the extent by now; a factor still at 2.0 would stretch
        // the picture a second time.
        EXPECT_EQ(1.0, surface->FirstScaleFactor());
        EXPECT_EQ(Bgra, surface->DXGIFormat());
    }
}

// The scaled picture is ffmpeg's scaling of the same picture.
TEST_F(ImageQueueTest, TheScaledPictureMatchesFfmpegs)
{
    CmBareQueue queue(m_provider, Window(320, 180));
    std::shared_ptr<CmDxSurface> surface = Picture(640, 360);
    queue.PrepareForDisplay(surface);
    // Scaled from a newly made source frame, since `surface` no longer holds the original pixels.
    const std::vector<uint8_t> expected = NmMediaProcessing::NmFfmpegTest::FfmpegRaw(
        Surfaces::TestSourceFrame(640, 360, "bgra"), "bgra", 640, 360, "scale=320:180", "bgra");
    // A PSNR bound and not equality, because two scalers differ in filtering and rounding.
    EXPECT_GT(
        NmMediaProcessing::NmFfmpegTest::Psnr(expected, NmMediaProcessing::NmTransformationTest::ReadRaw(*surface)),
        35.0);
}

TEST_F(ImageQueueTest, DropDueLeavesTheLatestDueImageInFront)
{
    // Forward, an image is due when its time is at or before now: with 960, 980 and 1020 at 1000,
    // both 960 and 980 are due, so 960 goes and 980 stays in front. In reverse the time must be
    // strictly later than now: of 1040, 1020 and 980 the first two are due and 1040 goes, while an
    // image at exactly 1000 is not due yet. Of two images with the same due time one remains, and
    // an empty queue reports nothing due.
    const struct
    {
        std::vector<int64_t> times;
        int64_t now;
        bool forward;
        bool due;
        std::vector<int64_t> left;
    } cases[] = {
        {{960, 980, 1020}, 1000, true, true, {980, 1020}},
        {{1010, 1020}, 1000, true, false, {1010, 1020}},
        {{1000, 1000}, 1000, true, true, {1000}},
        {{}, 1000, true, false, {}},
        {{1040, 1020, 980}, 1000, false, true, {1020, 980}},
        {{1000, 980}, 1000, false, false, {1000, 980}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.times) + (c.forward ? " forward" : " reverse"));
        CmBareQueue queue(m_provider, Window(320, 240));
        queue.Queue(c.times);
        EXPECT_EQ(c.due, queue.DropDueLocked(c.now, c.forward));
        EXPECT_EQ(c.left, queue.Times());
    }
}

TEST_F(ImageQueueTest, QueuedSpanAndDirectionFollowTheTimes)
{
    // The span runs from the first image, or from the second with skipFirst, to the last: 120 - 0
    // = 120, or 120 - 40 = 80. Of the speed only the sign counts, so -2.0 turns 120 to 0 into 120
    // and does not halve it. The direction comes from the times alone: 0 and 40 at speed -1.0 give
    // a span of -40 but direction 1. Equal times count as reverse, and fewer than two images give
    // direction 0.
    const struct
    {
        std::vector<int64_t> times;
        bool skipFirst;
        double speed;
        int64_t span;
        int32_t direction;
    } cases[] = {
        {{0, 40, 120}, false, 1.0, 120, 1}, {{0, 40, 120}, true, 1.0, 80, 1}, {{120, 40, 0}, false, -2.0, 120, -1},
        {{40, 40}, false, 1.0, 0, -1},      {{40}, true, 1.0, 0, 0},          {{}, false, 1.0, 0, 0},
        {{0, 40}, false, -1.0, -40, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::PrintToString(c.times));
        CmBareQueue queue(m_provider, Window(320, 240));
        queue.Queue(c.times);
        EXPECT_EQ(c.span, queue.GetQueuedSpan(c.skipFirst, c.speed).GetMilliseconds());
        EXPECT_EQ(c.direction, queue.GetQueueDirection());
    }
}

TEST_F(ImageQueueTest, DecoderSettingsFollowTheParameters)
{
    // The maximum extent follows the window, rounded up to even sides: 641x361 gives 642x362. One
    // negative side, or a queue that does not allow decoder scaling, sets both to -1, whereas a
    // 0x0 window passes on as 0x0.
    const struct
    {
        uint32_t decodingMode;
        parameters_t window;
        bool scaling;
        uint32_t implementation;
        int32_t maxWidth, maxHeight;
    } cases[] = {
        {0, Window(641, 361), true, 7, 642, 362}, {1, Window(0, 0), true, 2, 0, 0},
        {2, Window(-1, 360), true, 3, -1, -1},    {3, Window(640, 360), false, 0, -1, -1},
        {4, Window(640, 360), true, 1, 640, 360}, {5, Window(640, 360), true, 0, 640, 360},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.decodingMode);
        parameters_t parameters = c.window;
        parameters.decodingMode = c.decodingMode;
        // Comes back below as the thread count in every mode.
        parameters.decoderOption = 6;
        CmBareQueue queue(m_provider, parameters, c.scaling);
        const NmMediaProcessing::SmVideoDecoderSettings settings = queue.BuildDecoderSettings();
        EXPECT_EQ(c.implementation, settings.m_decoderImplementation);
        EXPECT_EQ(6, settings.m_threadCount);
        EXPECT_FALSE(settings.m_lowLatency);
        EXPECT_EQ(1u, settings.m_option2);
        EXPECT_EQ(3u, settings.m_outputOption);
        EXPECT_EQ(c.maxWidth, settings.m_maxWidth);
        EXPECT_EQ(c.maxHeight, settings.m_maxHeight);
        EXPECT_EQ(0u, settings.m_decodingMode);
    }
    // The digital zoom dewarps full-size pictures; without it the window bounds them again.
    const auto zoom = std::make_shared<CmDigitalZoomController>(
        "<panoramiclens><enabled>yes</enabled><cameramount>ceiling</cameramount><type>immervision</type><immervision>"
        "<lensprofile><rpl>A0IFV</rpl><name>Fisheye</name><fovangle>180</fovangle></lensprofile></immervision>"
        "</panoramiclens>");
    CmBareQueue zoomed(m_provider, Window(640, 360), true, zoom);
    EXPECT_EQ(-1, zoomed.BuildDecoderSettings().m_maxWidth);
    EXPECT_EQ(-1, zoomed.BuildDecoderSettings().m_maxHeight);
    // Taking the controller away also leaves the refresh flag down, although a newly built queue
    // has it up.
    zoomed.SetDigitalZoomController(nullptr);
    EXPECT_FALSE(zoomed.RefreshFlag());
    EXPECT_EQ(640, zoomed.BuildDecoderSettings().m_maxWidth);

    // Only 4 and 6 have kinds of their own; the other numbers tried here, 0 among them, share kind
    // 2.
    const std::pair<uint32_t, uint32_t> kinds[] = {{4, 1}, {6, 0}, {5, 2}, {7, 2}, {0, 2}};
    for (const auto& [implementation, kind] : kinds)
        EXPECT_EQ(kind, CmImageQueue::MapDecoderKind(implementation)) << implementation;
}

TEST_F(ImageQueueTest, PicturesOfAnotherAdapterAreCopiedToTheDisplays)
{
    CmBareQueue queue(m_provider, Window(320, 240));
    const std::shared_ptr<CmDxSurface> shown = Picture(64, 48, 0);
    // On the display's own adapter the very same surface comes back, with no copy made.
    EXPECT_EQ(shown, queue.CopyToDevice(shown, false));

    const std::shared_ptr<CmDxSurface> decoded = Picture(64, 48, 1);
    decoded->SetTimeStamp(CmTimeStamp(kStart));
    const std::shared_ptr<CmDxSurface> copy = queue.CopyToDevice(decoded, false);
    ASSERT_NE(decoded, copy);
    EXPECT_TRUE(copy->IsSameAdapter(*Surfaces::Device(0)));
    // The time has to travel with the copy, since the queue orders and drops its images by it.
    EXPECT_EQ(CmTimeStamp(kStart), copy->TimeStamp());
    // Compared byte for byte: moving a picture between adapters must not change a pixel, unlike
    // scaling.
    EXPECT_EQ(NmMediaProcessing::NmTransformationTest::ReadRaw(*decoded),
              NmMediaProcessing::NmTransformationTest::ReadRaw(*copy));

    const std::shared_ptr<CmDxSurface> nv12 = Picture(64, 48, 1, DXGI_FORMAT_NV12);
    try
    {
        queue.CopyToDevice(nv12, false);
        // Reached only when the call above did not throw; without it the test would pass silently
        // in that case.
        ADD_FAILURE() << "an NV12 surface was copied";
    }
    catch (const NmError::CmSystemError& e)
    {
        // rfind with position 0 matches only at the start, so the message may go on after this
        // text.
        EXPECT_EQ(0u, e.GetMessage().rfind("CmDxSurfacePool::CopyToDevice only handles BGRA", 0)) << e.GetMessage();
    }
}

// Images at 1000, 1040 and 1080 cover 960 (the begin of the first) to 1120 (the end of the last).
TEST_F(ImageQueueTest, ClearCacheEmptiesTheQueueWhenTheRangesMeet)
{
    // Both bounds belong to the span, so a range that ends at 960 or begins at 1120 clears the
    // queue, and one millisecond further out does not. Reversed pairs must act like ordered ones,
    // and 1010 to 1020 clears although no image has a time inside it.
    const struct
    {
        int64_t begin, end;
        bool cleared;
    } cases[] = {
        {500, 960, true},    {960, 500, true},   {500, 959, false},
        {1121, 2000, false}, {2000, 1120, true}, {1010, 1020, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.begin) + " to " + std::to_string(c.end));
        CmBareQueue queue(m_provider, Window(320, 240));
        queue.Queue({960, 1000, 1040, 1080, 1120});
        queue.TrimEnds();
        // Drops the calls of the round before, as the provider outlives each queue.
        m_provider->calls.clear();
        queue.ClearCache(kStart + c.begin, kStart + c.end);
        EXPECT_EQ(c.cleared, queue.Times().empty());
        // The provider gets the bounds in the order given, while Refresh below gets them sorted.
        EXPECT_EQ(std::vector<std::string>{"clear " + std::to_string(kStart + c.begin) + " " +
                                           std::to_string(kStart + c.end)},
                  m_provider->calls);
        const std::pair<int64_t, int64_t> range{kStart + std::min(c.begin, c.end), kStart + std::max(c.begin, c.end)};
        EXPECT_EQ((std::vector<std::pair<int64_t, int64_t>>{range}), queue.refreshes);
        EXPECT_EQ(!c.cleared, queue.refreshedWithImages);
    }
    // With no image to compare with, the refresh still has to come, so that a queue can fetch its
    // picture again.
    CmBareQueue empty(m_provider, Window(320, 240));
    empty.ClearCache(kStart, kStart + 5000);
    EXPECT_EQ(1u, empty.refreshes.size());
}

TEST_F(ImageQueueTest, RecordedParametersReachTheProviderWhenTheyMatter)
{
    parameters_t adaptive = Window(640, 360);
    adaptive.recordedAdaptiveStreaming = true;
    parameters_t adaptiveLarger = adaptive;
    adaptiveLarger.windowWidth = 1280;
    parameters_t otherOption = Window(640, 360);
    otherOption.decoderOption = 2;
    // Decoder settings are sent for a new size only when the decoder may scale, and for a new
    // decoder option in either case, then with -1x-1 if it may not scale. A selection needs
    // adaptive streaming on before or after the change; `forced` then sends it even for equal
    // parameters. When both are due the settings come first, and the list comparison holds that
    // order.
    const struct
    {
        const char* name;
        parameters_t before;
        parameters_t after;
        bool forced;
        bool scaling;
        std::vector<std::string> calls;
    } cases[] = {
        {"nothing changed", Window(640, 360), Window(640, 360), false, true, {}},
        {"forced without adaptive streaming", Window(640, 360), Window(640, 360), true, true, {}},
        {"forced with adaptive streaming",
         adaptive,
         adaptive,
         true,
         true,
         {"selection " + CreateStreamSelection(true, 640, 360)->GetXml()}},
        {"a new size with scaling", Window(640, 360), Window(320, 180), false, true, {"settings 320x180"}},
        {"a new size without scaling", Window(640, 360), Window(320, 180), false, false, {}},
        {"a new decoder option", Window(640, 360), otherOption, false, false, {"settings -1x-1"}},
        {"adaptive streaming turned on",
         Window(640, 360),
         adaptive,
         false,
         false,
         {"selection " + CreateStreamSelection(true, 640, 360)->GetXml()}},
        {"adaptive streaming turned off",
         adaptive,
         Window(640, 360),
         false,
         false,
         {"selection " + CreateStreamSelection(false, 640, 360)->GetXml()}},
        {"adaptive and larger",
         adaptive,
         adaptiveLarger,
         false,
         true,
         {"settings 1280x360", "selection " + CreateStreamSelection(true, 1280, 360)->GetXml()}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CmBareQueue queue(m_provider, c.before, c.scaling);
        m_provider->calls.clear();
        queue.UpdateRenderingParameters(c.after, c.forced);
        EXPECT_EQ(c.calls, m_provider->calls);
    }
}

// A recorded picture by time: decoded from the group the provider gives, at full size, only for
// the exact time of one of its frames.
TEST_F(ImageQueueTest, RecordedPicturesAreDecodedAtTheirExactTime)
{
    // A single frame makes a group that decodes without any other packet.
    const auto stream = NmTestSupport::EncodeTestStream("320x240", 1, "-c:v libx264", "h264");
    ASSERT_EQ(1u, stream->m_packets.size());
    // The payload is the bare h264 frame. It is marked as a key frame that begins its own
    // sequence, both at 400, so the group starts and ends with it.
    m_provider->data = NmStreamAnalyzerTest::VideoPacket(
        {.time = 400,
         .sequenceBegin = 400,
         .key = true,
         .payload = std::vector<uint8_t>(stream->Data(0), stream->Data(0) + stream->Size(0))});
    m_provider->dataTime = CmTimeStamp(kStart + 400);
    // Much smaller than the picture, so a snapshot scaled to the window would fail the size check
    // below.
    CmBareQueue queue(m_provider, Window(64, 64));

    const std::shared_ptr<CmDxSurface> picture = queue.GetSurfaceAt(CmTimeStamp(kStart + 400));
    ASSERT_NE(nullptr, picture);
    EXPECT_EQ((NmMediaProcessing::SmDxSurfaceSize{320, 240}), picture->Size());
    EXPECT_GT(
        NmMediaProcessing::NmFfmpegTest::Psnr(NmMediaProcessing::NmFfmpegTest::FfmpegDecode(stream->m_path, "bgra"),
                                              NmMediaProcessing::NmTransformationTest::ReadRaw(*picture)),
        40.0);
    // The provider still hands out the packet here, so the empty result comes from the group
    // having no picture at 401, not from missing data.
    EXPECT_EQ(nullptr, queue.GetSurfaceAt(CmTimeStamp(kStart + 401)));
    m_provider->data.clear();
    // The same time that worked before, now without data: this is the early return ahead of any
    // decoding.
    EXPECT_EQ(nullptr, queue.GetSurfaceAt(CmTimeStamp(kStart + 400)));
}
} // namespace
} // namespace NmToolkit
