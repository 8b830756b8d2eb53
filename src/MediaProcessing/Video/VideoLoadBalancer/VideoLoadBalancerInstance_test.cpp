/*
 * Takes the process-wide balancer from placement to decoded pictures: GetInstance hands it out,
 * AssignAdapter picks an adapter, that adapter makes a decoder, and the pictures are compared with
 * ffmpeg's. Both tests use the same balancer and adapter manager, so a change to the machine's
 * adapters has to be undone before a test ends. The second test changes the adapters under running
 * placements to bring out errors in the locking.
 */
#include "MediaProcessing/Video/VideoLoadBalancer/VideoLoadBalancerInstance.h"

#include "MediaProcessing/Image/ImageFfmpegTestSupport.h"
#include "MediaProcessing/Video/ConfigReader/DeveloperRegistryTestSupport.h"
#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderUMCTestSupport.h"
#include "TestSupport/EncodedVideo.h"
#include "Platform/Clock/Clock.h"
#include "Platform/Direct3D11/Direct3D11TestSupport.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace NmMediaProcessing
{
namespace
{
using namespace NmUMCTest;

// The planes of a picture without padding, one after the other.
std::vector<uint8_t> PlaneBytes(const CmImage& image)
{
    std::vector<uint8_t> bytes;
    const ImImageMemoryAllocation& allocator = image.Allocator();
    for (uint64_t i = 0; i < allocator.GetNumberOfPlanes(); ++i)
    {
        const auto& plane = allocator.GetPlane(i);
        for (uint64_t y = 0; y < plane.GetHeight(); ++y)
        {
            // Rows start GetRowStride bytes apart, but a row's pixels fill just width times pixel
            // stride of them. A plane 320 pixels wide at one byte a pixel gives 320 bytes per row,
            // however long the stride, so the result can be compared byte by byte with ffmpeg's
            // packed output.
            const uint8_t* row = plane.GetData() + y * plane.GetRowStride();
            bytes.insert(bytes.end(), row, row + plane.GetWidth() * plane.GetPixelStride());
        }
    }
    return bytes;
}

// What `decoder` makes of `packets`, drained at the end: each picture's sum, or its bytes.
std::vector<std::string> DecodedSums(ImVideoDecoder& decoder, const std::vector<std::vector<uint8_t>>& packets,
                                     std::vector<std::vector<uint8_t>>* pictures = nullptr)
{
    std::vector<std::string> sums;
    CmImage image;
    // The same sink serves Feed and Drain, so the sums come in the order the decoder puts pictures
    // out. One image is passed to each call, hence the bytes are copied out at once.
    const PictureSink sink = [&](const SmVideoDecodingResult&, const CmImage& picture)
    {
        sums.push_back(PlanesMd5(picture));
        if (pictures != nullptr)
            pictures->push_back(PlaneBytes(picture));
    };
    for (uint32_t i = 0; i < packets.size(); ++i)
        EXPECT_TRUE(Feed(decoder, packets[i].data(), packets[i].size(), i, image, sink)) << i;
    // A stream with B-frames is put out in another order than it is decoded, so a decoder may
    // still hold pictures after the last packet; without the drain their sums would be missing.
    Drain(decoder, image, sink);
    return sums;
}

// From the first decoder's question to pictures: the process's balancer over the process's
// manager on the emulated machine, whose one adapter is the software rasteriser.
TEST(VideoLoadBalancerInstance, PlacesEveryCodecOnTheSoftwareAdapterWhoseDecodersMakeFfmpegsPictures)
{
    const std::shared_ptr<ImVideoLoadBalancer> balancer = GetInstance();
    ASSERT_NE(nullptr, balancer);
    for (const uint32_t codec : {1u, 4u, 5u, 6u, 7u, 9u, 10u, 11u, 14u, 15u, 128u})
    {
        const auto placed = balancer->AssignAdapter({codec, {320, 240}}, 1, true, false);
        ASSERT_NE(nullptr, placed) << codec;
        EXPECT_FALSE(placed->IsHardware()) << codec;
    }
    const auto adapter = balancer->AssignAdapter({10, {320, 240}}, 1, true, false);

    // Up to two B-frames in a row make packet order differ from display order, so equal lists of
    // sums also prove the reordering.
    const auto h264 = NmTestSupport::EncodeTestStream("320x240", 12, "-c:v libx264 -bf 2", "h264");
    std::vector<std::vector<uint8_t>> packets;
    for (size_t i = 0; i < h264->m_packets.size(); ++i)
        packets.emplace_back(h264->Data(i), h264->Data(i) + h264->Size(i));
    const auto decoder = adapter->GetDecoder(10, false, adapter);
    EXPECT_EQ(NmTestSupport::FrameMd5s(h264->m_path, "yuv420p"), DecodedSums(*decoder, packets));

    NmTestSupport::CmTempDirectory directory;
    ASSERT_EQ("", NmTestSupport::EncodeTestVideo(directory / "frame%d.jpg", "320x240", 3, "-c:v mjpeg", "image2"));
    std::vector<std::vector<uint8_t>> files;
    // ffmpeg's image2 writer numbers its files from 1, so picture i below is compared with file i
    // + 1.
    for (int i = 1; i <= 3; ++i)
        files.push_back(NmTestSupport::ReadFileBytes(directory / ("frame" + std::to_string(i) + ".jpg")));
    const auto jpeg = balancer->AssignAdapter({1, {320, 240}}, 1, true, false)->GetDecoder(1, false, adapter);
    std::vector<std::vector<uint8_t>> pictures;
    EXPECT_EQ(3u, DecodedSums(*jpeg, files, &pictures).size());
    ASSERT_EQ(3u, pictures.size());
    // The JPEG decoder's transform rounds apart from ffmpeg's by up to two levels.
    for (int i = 0; i < 3; ++i)
    {
        // JPEG carries full-range samples, and yuvj420p keeps ffmpeg from squeezing them into the
        // narrower video range.
        const auto theirs =
            NmFfmpegTest::FfmpegDecode(directory / ("frame" + std::to_string(i + 1) + ".jpg"), "yuvj420p");
        EXPECT_LE(NmFfmpegTest::MaxDifference(pictures[i], theirs), 2) << i;
    }
}
// The manager's watcher refreshes the set while streams are placed and get their decoders; the
// thread sanitizer build checks the locking.
TEST(VideoLoadBalancerInstance, RefreshesDuringPlacementsAndDecoderCreation)
{
    using NmPlatform::CmD3D11Faults;
    NmPlatform::CmD3D11FaultScope faults;
    NmTestSupport::CmDeveloperRegistry registry;
    registry.Write({"useFFmpegForHardwareIntel=dword:1"});
    auto* information = NmHardwareInformation::CmDX11Information::Instance();
    const std::shared_ptr<ImVideoLoadBalancer> balancer = GetInstance();
    std::atomic<bool> done{false};
    std::atomic<int> unplaced{0};
    std::vector<std::thread> streams;
    for (int t = 0; t < 4; ++t)
        streams.emplace_back(
            [&, t]
            {
                const uint32_t codec = t % 2 == 0 ? 10 : 1;
                while (!done)
                {
                    // The shared pointer keeps the adapter alive until its decoder is made, even
                    // if a refresh drops it from the set in between.
                    const auto adapter = balancer->AssignAdapter({codec, {320, 240}}, 1, true, false);
                    if (!adapter || !adapter->GetDecoder(codec, false, adapter))
                        ++unplaced;
                }
            });
    for (int refresh = 0; refresh < 40; ++refresh)
    {
        // Even rounds show a hardware adapter beside the software one, odd rounds take it away, so
        // it comes and goes 20 times; the last round, 39, leaves just the software one.
        if (refresh % 2 == 0)
            CmD3D11Faults::InjectAdapters(
                {NmPlatform::NmD3D11Test::Adapter(u"Intel A", 0x8086, 1), CmD3D11Faults::BasicRenderDriver()});
        else
            CmD3D11Faults::InjectAdapters({CmD3D11Faults::BasicRenderDriver()});
        information->RefreshAdapters();
        NmPlatform::CmClock::Sleep(2);
    }
    // The stream threads loop until this is set, so it must come before the joins; after them the
    // count is final.
    done = true;
    for (auto& stream : streams)
        stream.join();
    EXPECT_EQ(0, unplaced);

    // The machine as it was, for the process's later users.
    CmD3D11Faults::Clear();
    information->RefreshAdapters();
    // The watcher takes up the refresh on its own thread, so the balancer may show the hardware
    // adapter for a while yet. The look is repeated up to 5000 times, and the expectation after it
    // gives the verdict.
    for (int look = 0; look < 5000 && balancer->GetDefaultAdapter()->IsHardware(); ++look)
        NmPlatform::CmClock::Sleep(1);
    EXPECT_FALSE(balancer->GetDefaultAdapter()->IsHardware());
}
} // namespace
} // namespace NmMediaProcessing
