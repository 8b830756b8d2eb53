/*
 * Writes a complete single-track Matroska file in one forward pass and then goes back to fill in
 * what was unknown at first. The seek head and duration are written as zeros at remembered
 * positions, and each section's offset is noted as it begins. Packets go through the strategy into
 * clusters, collecting a cue for each cluster, and the cues follow the last one. The rewrites must
 * take exactly the space of the originals, or they would damage the elements behind them.
 */
#include "Toolkits/Storage/Matroska/MatroskaWriterTestSupport.h"

#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"

namespace NmToolkitTest
{
namespace
{
// Offsets counted from the start of the segment's data, not of the file. They are zero in the
// first pass.
struct SmSeekTargets
{
    uint64_t info = 0;
    uint64_t tracks = 0;
    uint64_t cues = 0;
};

// Called twice for the same place, so it writes the same three entries whatever the targets are.
void WriteSeekHead(NmToolkit::CmMatroskaEmitter& emitter, const SmSeekTargets& targets)
{
    emitter.StartSeekHead();
    const std::pair<NmToolkit::NmMatroskaId::ElementId, uint64_t> seeks[] = {
        {NmToolkit::NmMatroskaId::Info, targets.info},
        {NmToolkit::NmMatroskaId::Tracks, targets.tracks},
        {NmToolkit::NmMatroskaId::Cues, targets.cues}};
    for (const auto& [id, position] : seeks)
    {
        emitter.StartSeek();
        emitter.WriteSeekID(id);
        emitter.WriteSeekPosition(position);
        emitter.EndElement();
    }
    emitter.EndElement();
}

constexpr int64_t FrameDuration = 40;
} // namespace

SmTestFileLayout WriteTestFile(std::ostream& out, NmToolkit::ImVideoStrategy& strategy, const SmTestStream& stream,
                               const std::function<void(uint64_t)>& afterBlock)
{
    SmTestFileLayout layout;
    NmToolkit::CmMatroskaEmitter emitter(&out);
    emitter.WriteHeader();
    emitter.StartSegment();
    // Taken after the segment's own header, which makes it the zero point for seek and cue
    // positions.
    const uint64_t segment = emitter.GetPosition();
    SmSeekTargets targets;
    const uint64_t seekHead = emitter.GetPosition();
    WriteSeekHead(emitter, targets);

    targets.info = emitter.GetPosition() - segment;
    emitter.StartInfo();
    emitter.WriteTimecodeScale(1000000);
    const uint64_t duration = emitter.GetPosition();
    emitter.WriteDuration(0.0);
    emitter.WriteMuxingApp("Quelmark");
    emitter.WriteWritingApp("Quelmark");
    emitter.EndElement();

    targets.tracks = emitter.GetPosition() - segment;
    emitter.StartTracks();
    emitter.StartTrackEntry();
    emitter.WriteTrackNumber(1);
    emitter.WriteTrackUID("track-1");
    emitter.WriteTrackType(1);
    emitter.WriteFlagDefault(1);
    emitter.WriteFlagLacing(0);
    emitter.WriteCodecID(strategy.GetCodecId());
    if (!strategy.GetCodecPrivate().empty())
        emitter.WriteCodecPrivate(std::vector<uint8_t>(strategy.GetCodecPrivate()));
    emitter.StartVideo();
    emitter.WritePixelWidth(stream.width);
    emitter.WritePixelHeight(stream.height);
    emitter.EndElement();
    emitter.EndElement();
    emitter.EndElement();

    const bool allKey = strategy.GetCodecName() == "jpeg";
    const int64_t first = stream.packets.empty() ? 0 : stream.packets.front().time;
    int64_t last = first;
    std::vector<std::pair<int64_t, uint64_t>> cues;
    int64_t clusterTime = 0;
    bool clusterOpen = false;
    for (const SmTestPacket& packet : stream.packets)
    {
        // The last condition opens a cluster for a stream that doesn't begin with a key frame.
        // With key frames at 1000 and 1080 and another frame at 1040, the clusters start at 0 and
        // 80, and the blocks lie at 0, 40 and 0 within them.
        if (packet.key || allKey || !clusterOpen)
        {
            if (clusterOpen)
                emitter.EndElement();
            clusterTime = packet.time - first;
            // Noted before StartCluster, so the cue points at the cluster element itself.
            cues.emplace_back(clusterTime, emitter.GetPosition() - segment);
            emitter.StartCluster();
            emitter.WriteTimecode(static_cast<uint64_t>(clusterTime));
            clusterOpen = true;
        }
        const CmTestFrame frame(packet.bytes, packet.time);
        const int64_t time = packet.time - first;
        strategy.WriteFrame(emitter, &frame, 1, time - clusterTime, packet.key || allKey);
        layout.times.push_back(time);
        layout.blockEnds.push_back(emitter.GetPosition());
        // Keeps the latest time even if packets aren't in ascending order.
        last = std::max(last, packet.time);
        if (afterBlock)
            afterBlock(layout.times.size());
    }
    if (clusterOpen)
        emitter.EndElement();

    targets.cues = emitter.GetPosition() - segment;
    emitter.StartCues();
    for (const auto& [time, position] : cues)
    {
        emitter.StartCuePoint();
        emitter.WriteCueTime(static_cast<uint64_t>(time));
        emitter.StartCueTrackPositions();
        emitter.WriteCueTrack(1);
        emitter.WriteCueClusterPosition(position);
        emitter.EndElement();
        emitter.EndElement();
    }
    emitter.EndElement();

    const uint64_t end = emitter.GetPosition();
    emitter.SetPosition(seekHead);
    WriteSeekHead(emitter, targets);
    emitter.SetPosition(duration);
    // The last frame counts with its own length: times 1000 to 1080 give 80 + 40 = 120. An empty
    // stream gives 40.
    emitter.WriteDuration(static_cast<double>(last - first + FrameDuration));
    // Back to the end first, so that the segment is closed from there and not from inside Info.
    emitter.SetPosition(end);
    emitter.EndElement();
    return layout;
}
} // namespace NmToolkitTest
