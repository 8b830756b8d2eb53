/*
 * Runs a load-balanced stream over real H.264 data that ffmpeg encodes and ffprobe cuts into
 * packets, while fake adapters and a scripted balancer decide where it is placed. One test joins
 * two streams of different size and records at which packet a decoder is made; the other swaps the
 * preferred adapter at each later key frame and compares the pictures with ffmpeg's own. Packets
 * are fed in decode order as offset and size into the file's bytes, so the byte vector and the
 * packet list must describe the same file.
 */
#include "MediaProcessing/Video/VideoLoadBalancer/LoadBalancedStream.h"

#include "MediaProcessing/Video/ConfigReader/DeveloperRegistryTestSupport.h"
#include "MediaProcessing/Video/DxSurface/DxSurface.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderH264.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoDecoderUMCTestSupport.h"
#include "MediaProcessing/Video/VideoLoadBalancer/LoadBalancedStreamTestSupport.h"
#include "Platform/DebugOutput/DebugOutput.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/ReferenceCache.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace NmMediaProcessing;
using NmTestSupport::CmFakeVideoAdapter;
using NmTestSupport::CmScriptedVideoDecoder;
using NmTestSupport::CmVideoFrame;

namespace
{
// An H.264 elementary stream made by ffmpeg, with its packets in decode order.
struct SmStream
{
    std::vector<uint8_t> m_bytes;
    std::vector<NmTestSupport::SmProbedPacket> m_packets;
};

// Problems are reported with EXPECT, which does not stop the caller, so a failed encode can come
// back as an empty stream. Callers therefore assert the packet count before they index anything.
SmStream Encode(const std::string& path, const std::string& size, int frames, const std::string& encode)
{
    SmStream stream;
    EXPECT_EQ("", NmTestSupport::EncodeTestVideo(path, size, frames, encode, "h264"));
    stream.m_bytes = NmTestSupport::ReadFileBytes(path);
    stream.m_packets = NmTestSupport::ProbePackets(path);
    return stream;
}

// The picture widths ffprobe's decoder gives, in presentation order.
std::vector<uint64_t> FrameWidths(const std::string& path)
{
    std::istringstream lines(NmTestSupport::CommandOutput(
        "ffprobe -v error -select_streams v:0 -show_entries frame=width -of csv=p=0 " + path));
    std::vector<uint64_t> widths;
    // Blank lines are skipped because std::stoull throws on text without digits.
    for (std::string line; std::getline(lines, line);)
        if (!line.empty())
            widths.push_back(std::stoull(line));
    return widths;
}
} // namespace

TEST(LoadBalancedStreamStreams, OnlyADecoderThatCannotFollowANewSizeIsMadeAgainAtTheNewSize)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string large = directory / "large.h264";
    const std::string small = directory / "small.h264";
    const std::string joined = directory / "joined.h264";
    const std::string intraOnly = "-c:v libx264 -g 5 -bf 0";
    SmStream first = Encode(large, "1280x720", 10, intraOnly);
    const SmStream second = Encode(small, "640x360", 10, intraOnly);
    ASSERT_EQ(10u, first.m_packets.size());
    ASSERT_EQ(10u, second.m_packets.size());
    const uint64_t offset = first.m_bytes.size();
    first.m_bytes.insert(first.m_bytes.end(), second.m_bytes.begin(), second.m_bytes.end());
    // Packet positions count from the start of their own file. Behind the first stream each one
    // moves by that stream's length, so a packet at 0 of the small file starts at `offset` in the
    // joined bytes.
    for (NmTestSupport::SmProbedPacket packet : second.m_packets)
    {
        packet.pos += offset;
        first.m_packets.push_back(packet);
    }
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before ffprobe opens it.
    std::ofstream(joined, std::ios::binary)
        .write(reinterpret_cast<const char*>(first.m_bytes.data()), static_cast<std::streamsize>(first.m_bytes.size()));
    // Without B pictures presentation order is decode order.
    const std::vector<uint64_t> widths = FrameWidths(joined);
    ASSERT_EQ(20u, widths.size());
    // The bound is tested before the element, so without any 640 wide picture the index ends at 20
    // and the assertion below fails instead of reading past the end.
    size_t firstSmall = 0;
    while (firstSmall < widths.size() && widths[firstSmall] != 640)
        ++firstSmall;
    ASSERT_EQ(10u, firstSmall);
    // A decoder made at the size change can start only on a key frame, so the first small packet
    // has to be one.
    ASSERT_TRUE(first.m_packets[firstSmall].key);

    for (const bool canDecodeToImage : {false, true})
    {
        const auto adapter = CmFakeVideoAdapter::Nvidia(2);
        std::vector<size_t> madeAt;
        // Declared outside the loop because the maker captures it by reference and notes the
        // packet during which it was called.
        size_t current = 0;
        adapter->SetDecoderMaker(
            [&](uint32_t, bool, std::shared_ptr<ImVideoAdapter>)
            {
                madeAt.push_back(current);
                // With delay 0 each packet gives its picture in the same call, so all 20 results
                // arrive without draining at the end.
                return std::make_shared<CmScriptedVideoDecoder>(0, canDecodeToImage);
            });
        const auto balancer = std::make_shared<NmTestSupport::CmScriptedLoadBalancer>();
        balancer->m_preference = {adapter};
        CmLoadBalancedStream stream(balancer);
        CmLoadBalancedStream::Surfaces surfaces;
        CmLoadBalancedStream::Results results;
        for (current = 0; current < first.m_packets.size(); ++current)
        {
            const auto& packet = first.m_packets[current];
            CmVideoFrame frame(10, first.m_bytes.data() + packet.pos, packet.size);
            ASSERT_TRUE(stream.Decode(frame.Access(), SmFrameInfo{static_cast<uint32_t>(current), {}, packet.key},
                                      surfaces, results));
        }
        // A decoder that can decode to an image is kept across the change and made once, at packet
        // 0. The other kind is made at packet 0 and again at packet 10.
        const std::vector<size_t> expected =
            canDecodeToImage ? std::vector<size_t>{0} : std::vector<size_t>{0, firstSmall};
        EXPECT_EQ(expected, madeAt);
        EXPECT_EQ(20u, results.size());
    }
}

TEST(LoadBalancedStreamStreams, PicturesSurviveMovesBetweenAdaptersInOrderAndUnchanged)
{
    NmTestSupport::CmTempDirectory directory;
    const std::string path = directory / "stream.h264";
    // B pictures make the decoder hold pictures back for reordering, so a move has something to
    // drain. With 40 frames and a key frame every 10, packets 10, 20 and 30 can each cause a move.
    const SmStream stream = Encode(path, "320x240", 40, "-c:v libx264 -g 10 -bf 2");
    ASSERT_EQ(40u, stream.m_packets.size());
    NmTestSupport::CmDeveloperRegistry registry;
    // Switches on the "LB: " lines that the last check reads.
    registry.Write({"LoadBalancer-AllowOutputDebugString=dword:1"});
    NmPlatform::CmDebugOutputCapture output;

    const auto nvidia = CmFakeVideoAdapter::Nvidia(2);
    const auto intel = CmFakeVideoAdapter::Intel(3);
    uint32_t decodersMade = 0;
    for (const auto& adapter : {nvidia, intel})
        adapter->SetDecoderMaker(
            [&](uint32_t codec, bool, std::shared_ptr<ImVideoAdapter>) -> std::shared_ptr<ImVideoDecoder>
            {
                EXPECT_EQ(10u, codec);
                ++decodersMade;
                return std::make_shared<CmVideoDecoderH264>(NmUMCTest::Pool(), nullptr);
            });
    const auto balancer = std::make_shared<NmTestSupport::CmScriptedLoadBalancer>();
    balancer->m_preference = {nvidia};
    CmLoadBalancedStream balanced(balancer);
    // Grayscale pictures are the luma planes exactly, so they compare with ffmpeg's bit for bit.
    SmVideoDecoderSettings settings;
    settings.m_grayscale = true;
    balanced.SetSettings(settings);
    CmLoadBalancedStream::Surfaces surfaces;
    CmLoadBalancedStream::Results results;
    uint32_t moves = 0;
    for (uint32_t i = 0; i < stream.m_packets.size(); ++i)
    {
        const auto& packet = stream.m_packets[i];
        // The key frame at index 0 places the stream for the first time and is no move.
        if (packet.key && i > 0)
        {
            // The preference changes before the key frame is decoded, so the balancer's answer for
            // this very frame names the other adapter.
            balancer->m_preference = {balancer->m_preference[0] == nvidia ? intel : nvidia};
            ++moves;
        }
        CmVideoFrame frame(10, stream.m_bytes.data() + packet.pos, packet.size);
        SmFrameInfo frameInfo = NmUMCTest::Frame(i);
        frameInfo.m_keyFrame = packet.key;
        ASSERT_TRUE(balanced.Decode(frame.Access(), frameInfo, surfaces, results)) << i;
    }
    std::shared_ptr<CmDxSurface> surface;
    SmVideoDecodingResult result;
    // After the last packet the current decoder still holds pictures. The loop ends on an error or
    // on the first call that produces none.
    while (balanced.DecodePending(surface, result, false) && result.m_pictureProduced)
    {
        surfaces.push_back(surface);
        results.push_back(result);
    }

    ASSERT_EQ(3u, moves);
    // One decoder for the first placement and one for each of the three moves.
    EXPECT_EQ(4u, decodersMade);
    std::vector<std::string> sums;
    for (const auto& picture : surfaces)
    {
        ASSERT_TRUE(picture);
        sums.push_back(NmUMCTest::PlanesMd5(picture->CopyToImage(false)));
    }
    const std::string raw = directory / "stream.yuv";
    NmTestSupport::ReferenceOutput("ffmpeg -v error -i " + path + " -f rawvideo -pix_fmt yuv420p " + raw,
                                   {{path}, {raw}});
    const std::vector<uint8_t> decoded = NmTestSupport::ReadFileBytes(raw);
    // In yuv420p each of the two chroma planes has a quarter of the luma samples: 76800 + 2 *
    // 19200 = 115200 bytes a picture.
    const size_t frameSize = 320 * 240 * 3 / 2;
    ASSERT_EQ(40 * frameSize, decoded.size());
    std::vector<std::string> expected;
    for (size_t i = 0; i < 40; ++i)
    {
        uint8_t sum[16];
        // Only the first 320 * 240 bytes, the luma plane, go into the sum, to match the grayscale
        // pictures of the stream.
        av_md5_sum(sum, decoded.data() + i * frameSize, 320 * 240);
        std::string hex;
        // Each byte becomes two lower-case digits, high half first, so 0x5e gives "5e".
        for (const uint8_t byte : sum)
            hex += "0123456789abcdef"[byte >> 4] + std::string(1, "0123456789abcdef"[byte & 15]);
        expected.push_back(hex);
    }
    // Comparing whole vectors checks number and order too, so a lost, doubled or swapped picture
    // fails like a changed one.
    EXPECT_EQ(expected, sums);
    // The software device describes itself on the same output.
    std::istringstream lines(output.GetText());
    std::string text;
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("LB: "))
            text += line + "\n";
    EXPECT_EQ("LB: Loadbalancing from NVIDIA 2 to Intel 3\nLB: Loadbalancing from Intel 3 to NVIDIA 2\n"
              "LB: Loadbalancing from NVIDIA 2 to Intel 3\n",
              text);
}
