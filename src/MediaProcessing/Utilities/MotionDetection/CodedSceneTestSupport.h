#pragma once

#include "MediaProcessing/Video/StreamAnalyzer/StreamPacketsTestSupport.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A coded scene whose motion is known, for the tests of motion detection over coded streams.
namespace NmCodedSceneTest
{
using NmStreamAnalyzerTest::kStart;

// A grey scene in which a white box stands still, moves right by 4 pixels a frame through frames
// 49 to 98 (counted from 0), and stands still again; 25 frames a second, coded by ffmpeg.
struct SmScene
{
    std::vector<NmGenericByteData::CmGenericByteData> packets; // in stream order
    std::vector<int64_t> frames;                               // each packet's frame number
    std::vector<char> pictureTypes;                            // each packet's, as ffprobe decodes it
};

inline SmScene Scene(const std::string& size, int frames, const std::string& encode)
{
    const NmTestSupport::CmTempDirectory folder;
    const std::string path = folder / "scene.h264";
    int status = -1;
    NmTestSupport::CommandOutput(
        "ffmpeg -v error -nostdin -y -f lavfi -i \"color=c=0x404040:s=" + size +
            ":r=25[bg];color=c=white:s=40x40:r=25[box];[bg][box]overlay=x='if(lt(n,50),20,20+4*(min(n,99)-50))':y=40:"
            "shortest=1\" -frames:v " +
            std::to_string(frames) + " " + encode + " -f h264 " + NmTestSupport::ShellQuoted(path),
        &status);
    EXPECT_EQ(0, status);
    const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(path);
    const auto packets = NmTestSupport::ProbePackets(path);
    const auto shown = NmTestSupport::ProbeFramePositions(path);
    SmScene scene;
    for (size_t i = 0; i < packets.size(); ++i)
    {
        int64_t frame = 0;
        for (size_t f = 0; f < shown.size(); ++f)
            if (shown[f] == packets[i].pos)
                frame = static_cast<int64_t>(f);
        const std::vector<uint8_t> packet = NmStreamAnalyzerTest::VideoPacket(
            {.sequenceNumber = static_cast<uint16_t>(i),
             .time = 40 * frame,
             .key = packets[i].key,
             .payload = std::vector<uint8_t>(bytes.begin() + static_cast<long>(packets[i].pos),
                                             bytes.begin() + static_cast<long>(packets[i].pos + packets[i].size))});
        scene.packets.emplace_back(NmGenericByteData::CmGenericByteData(packet.data(), packet.size()));
        scene.frames.push_back(frame);
        scene.pictureTypes.push_back(packets[i].pictureType);
    }
    return scene;
}

// The box's left edge in a frame; the overlay filter counts its frames from 1.
inline int64_t BoxAt(int64_t frame)
{
    const int64_t n = frame + 1;
    return n < 50 ? 20 : 20 + 4 * (std::min<int64_t>(n, 99) - 50);
}

// The switches the box predicts: every image analysed when at least `interval` ms after the last
// analysed one; its level the share of pixels the box left or entered (the box is 40 pixels
// square in 320 x 240), on from 1%, off below 0.5%. Without `bPictures` the B pictures give no
// image, as when reference frames only are decoded.
inline std::vector<std::pair<bool, int64_t>> Predicted(const SmScene& scene, int64_t interval, size_t& pairs,
                                                       bool bPictures = true)
{
    std::vector<int64_t> arriving;
    for (size_t i = 0; i < scene.frames.size(); ++i)
        if (bPictures || scene.pictureTypes[i] != 'B')
            arriving.push_back(scene.frames[i]);
    std::sort(arriving.begin(), arriving.end());
    std::vector<std::pair<bool, int64_t>> switches;
    bool motion = false;
    int64_t previous = arriving.front();
    pairs = 0;
    for (const int64_t frame : arriving)
    {
        if (40 * (frame - previous) < interval)
            continue;
        ++pairs;
        const double level =
            2.0 * static_cast<double>(std::min<int64_t>(BoxAt(frame) - BoxAt(previous), 40)) * 40 / (320 * 240);
        const bool now = motion ? level >= 0.005 : level >= 0.01;
        if (now != motion)
            switches.emplace_back(now, frame);
        motion = now;
        previous = frame;
    }
    return switches;
}

} // namespace NmCodedSceneTest
