#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "TestSupport/FfmpegBytes.h"
#include "Toolkits/Framework/Core/RendererToolkit.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"
#include "Toolkits/ProcessingChain/ChainTestSupport.h"
#include "Toolkits/ProcessingChain/CodedVideoItemsTestSupport.h"
#include "Toolkits/Renderer/RendererTestSupport.h"
#include "Toolkits/Renderer/RenderingHandlers.h"
#include "Toolkits/Renderer/RenderingInformation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace NmToolkit
{
namespace
{
using NmChainTest::CmProbeService;
using NmChainTest::Probe;
using NmChainTest::T0;

// The test copy's machine has one display output for the scope of a test.
class CmLibraryDisplay
{
public:
    explicit CmLibraryDisplay(const CmProbeService& service)
        : m_service(service)
    {
        m_service.Ask("display one");
    }
    ~CmLibraryDisplay() { m_service.Ask("display default"); }
    CmLibraryDisplay(const CmLibraryDisplay&) = delete;
    CmLibraryDisplay& operator=(const CmLibraryDisplay&) = delete;

private:
    const CmProbeService& m_service;
};

// The BGRA rows of one drawn window.
struct SmWindow
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};
using windows_t = std::map<int32_t, SmWindow>;

// Keeps each source's window from the first frame that draws the picture of its wanted time,
// read from the back buffer while it holds that frame.
class CmWindowCatcher : public ImRenderingHandler
{
public:
    CmWindowCatcher(std::map<int32_t, int64_t> wanted, std::promise<windows_t>& windows)
        : m_wanted(std::move(wanted))
        , m_windows(windows)
    {
    }

    void HandleRendering(const rendering_information_t& information) override
    {
        if (m_caught.size() == m_wanted.size())
            return;
        for (const auto& [id, time] : m_wanted)
        {
            const auto found = information.find(id);
            const auto* entry =
                found == information.end()
                    ? nullptr
                    : dynamic_cast<const ImRendererToolkit::ImD3D9SurfaceRenderingInformation*>(found->second.get());
            if (m_caught.contains(id) || entry == nullptr || entry->GetPositionStatus() != 0 ||
                entry->GetSurfaceTime() != time || entry->GetBackBufferTexture() == nullptr)
                continue;
            D3D11_TEXTURE2D_DESC description{};
            entry->GetBackBufferTexture()->GetDesc(&description);
            const std::vector<uint8_t> buffer = NmRendererTest::ReadTexture(entry->GetBackBufferTexture());
            int32_t left = 0, top = 0, right = 0, bottom = 0;
            entry->GetDrawnRect(left, top, right, bottom);
            SmWindow& window = m_caught[id];
            window.width = right - left;
            window.height = bottom - top;
            for (int32_t y = top; y < bottom; ++y)
            {
                const auto row = buffer.begin() + (static_cast<std::ptrdiff_t>(y) * description.Width + left) * 4;
                window.pixels.insert(window.pixels.end(), row, row + static_cast<std::ptrdiff_t>(window.width) * 4);
            }
        }
        if (m_caught.size() == m_wanted.size())
            m_windows.set_value(m_caught);
    }

private:
    const std::map<int32_t, int64_t> m_wanted;
    std::promise<windows_t>& m_windows;
    windows_t m_caught;
};

// The renderer toolkit as the library's CreateInstance makes it for a caller.
class CmLibraryRenderer
{
public:
    CmLibraryRenderer()
        : m_toolkit(m_factory.CreateToolkit("<toolkit type=\"renderer\"><provider>vr</provider><config/></toolkit>"))
    {
    }
    ~CmLibraryRenderer() { m_factory.DeleteToolkit(m_toolkit); }
    CmLibraryRenderer(const CmLibraryRenderer&) = delete;
    CmLibraryRenderer& operator=(const CmLibraryRenderer&) = delete;

    ImRendererToolkit& Renderer() { return dynamic_cast<ImRendererToolkit&>(*m_toolkit); }

private:
    CmToolkitFactory m_factory;
    ImToolkit* m_toolkit;
};

std::shared_ptr<ImRendererToolkit::ImRenderingParameters> Window(int32_t width, int32_t height)
{
    auto parameters = std::make_shared<ImRendererToolkit::SmImageRenderingParameters>();
    parameters->windowWidth = width;
    parameters->windowHeight = height;
    return parameters;
}

// ffmpeg's picture `frame` of the stream, scaled to `scale` ("W:H") as `format`.
std::vector<uint8_t> Ffmpeg(const NmChainTest::SmCodedItems& coded, size_t frame, const std::string& format,
                            const std::string& scale = "")
{
    return NmTestSupport::FfmpegBytes(coded.stream->m_bytes, "-f h264",
                                      "-vf 'select=eq(n\\," + std::to_string(frame) + ")" +
                                          (scale.empty() ? "" : ",scale=" + scale) +
                                          "' -vsync 0 -frames:v 1 -pix_fmt " + format + " -f rawvideo");
}

// BGRA of 4:2:0 planes by the BT.601 studio-range formula, each chroma sample for its 2 x 2
// pixels. ffmpeg's own conversion rounds a few values 3 away from it.
std::vector<uint8_t> Bgra(const std::vector<uint8_t>& planes, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> bgra;
    if (planes.size() != size_t{width} * height * 3 / 2)
        return bgra;
    const uint8_t* u = planes.data() + size_t{width} * height;
    const uint8_t* v = u + size_t{width} * height / 4;
    const auto clamped = [](double value) { return static_cast<uint8_t>(std::lround(std::clamp(value, 0.0, 255.0))); };
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const double luma = 1.164383 * (planes[size_t{y} * width + x] - 16);
            const size_t chroma = size_t{y / 2} * (width / 2) + x / 2;
            const double cb = u[chroma] - 128.0;
            const double cr = v[chroma] - 128.0;
            bgra.insert(bgra.end(), {clamped(luma + 2.017232 * cb), clamped(luma - 0.391762 * cb - 0.812968 * cr),
                                     clamped(luma + 1.596027 * cr), 255});
        }
    return bgra;
}

// The caller's snapshot of a source, its rows without padding.
std::vector<uint8_t> Snapshot(ImRendererToolkit& renderer, int32_t id, uint32_t& width, uint32_t& height)
{
    uint32_t stride = 0;
    uint8_t* pixels = nullptr;
    renderer.GetCurrentImage(id, width, height, stride, pixels);
    std::unique_ptr<uint8_t[]> owned(pixels);
    std::vector<uint8_t> rows;
    for (uint32_t y = 0; owned && y < height; ++y)
        rows.insert(rows.end(), owned.get() + size_t{y} * stride, owned.get() + size_t{y} * stride + size_t{width} * 4);
    return rows;
}

// A live and a recorded camera of ffmpeg's H.264, through the renderer toolkit that the library's
// CreateInstance makes, drawn on the library's one display output and handed to the caller's
// rendering handler.
TEST(VideoRendererToolkitLibraryTest, EachWindowShowsFfmpegsPictureAndTheSnapshotIsItsFullDecode)
{
    // Pictures enlarged from a smaller pattern, so that scaling them down to the windows does not
    // depend on how a scaler treats the pattern's sharp edges; each of another hue, so that no
    // picture passes for its neighbour.
    const auto coded =
        NmChainTest::EncodeItems("80x60", 10, "-vf scale=320:240,hue=h=t*1000 -c:v libx264 -bf 0 -g 1", "h264", 10);
    ASSERT_EQ(coded.files.size(), 10u);
    const size_t lastLive = coded.files.size() - 1;
    const size_t paused = 6;

    CmProbeService service;
    CmLibraryDisplay display(service);
    std::promise<windows_t> caught; // outlives the renderer, which may still draw
    CmLibraryRenderer library;
    ImRendererToolkit& renderer = library.Renderer();
    renderer.SetRenderingHandler(new CmWindowCatcher({{1, coded.times[lastLive]}, {2, coded.times[paused]}}, caught));
    renderer.StartRendering();
    const auto ids = renderer.AddSources(
        {{Probe("<name>live</name><live>" + coded.Items(0, coded.files.size()) + "</live>"), Window(160, 120)},
         {Probe("<name>recorded</name><faces>playback</faces><recording>" + coded.Items(0, coded.files.size()) +
                "</recording>"),
          Window(240, 180)}});
    ASSERT_EQ(ids, (std::vector<int32_t>{1, 2}));
    renderer.ConnectSources({1, 2});
    renderer.DoLive(1, 0xFFFFFFFF);
    renderer.MoveTo(2, coded.times[paused]);

    std::future<windows_t> future = caught.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(30)), std::future_status::ready)
        << "the last live picture or the paused one was never drawn";
    const windows_t drawn = future.get();
    // Taken while both still show those pictures: the live one until its stream is found gone.
    std::map<int32_t, std::pair<uint32_t, uint32_t>> sizes;
    std::map<int32_t, std::vector<uint8_t>> snapshots;
    for (const int32_t id : ids)
        snapshots[id] = Snapshot(renderer, id, sizes[id].first, sizes[id].second);

    const struct
    {
        int32_t id;
        size_t frame;
        int32_t width;
        int32_t height;
    } expected[] = {{1, lastLive, 160, 120}, {2, paused, 240, 180}};
    for (const auto& window : expected)
    {
        SCOPED_TRACE(window.id);
        const SmWindow& pixels = drawn.at(window.id);
        ASSERT_EQ(pixels.width, window.width);
        ASSERT_EQ(pixels.height, window.height);
        EXPECT_GT(NmMediaProcessing::NmFfmpegTest::Psnr(
                      pixels.pixels, Ffmpeg(coded, window.frame, "bgra",
                                            std::to_string(window.width) + ":" + std::to_string(window.height))),
                  35.0);
        EXPECT_EQ(sizes[window.id], (std::pair<uint32_t, uint32_t>{320, 240}));
        EXPECT_LE(NmMediaProcessing::NmFfmpegTest::MaxDifference(
                      snapshots[window.id], Bgra(Ffmpeg(coded, window.frame, "yuv420p"), 320, 240)),
                  2);
    }
}
} // namespace
} // namespace NmToolkit
