/*
 * Measures how fast an audio mixer turns several PCM tracks into one. The input, one item per
 * track and second, is generated before the timed loop, so making the tones does not count, while
 * constructing, feeding and flushing the mixer do. An iteration takes a mixer through its whole
 * life: track number, items in time order, a null item for each track, then the flush. The items
 * are handed over as const pointers, so the same ones serve the next iteration.
 */
#include "Toolkits/Storage/Matroska/AudioSource.h"
#include "Toolkits/Storage/Matroska/AudioTrackMixer.h"
#include "Toolkits/Storage/Matroska/MatroskaEmitter.h"
#include "Toolkits/Storage/Matroska/MatroskaTracksTestSupport.h"

#include "MediaProcessing/Audio/GenericAudio/AudioCodec.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"
#include "Toolkits/Framework/Core/MediaDataTestSupport.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

// Four 48 kHz stereo tracks of recorded PCM mixed into the export's extra track, the emitter only
// counting. The "realtime" counter is how many seconds of audio are mixed per second.
namespace
{
constexpr int Seconds = 10;
constexpr int Tracks = 4;
constexpr uint64_t Rate = 48000;

// The mixer takes its mix format from these answers, so they have to agree with the rate, channels
// and bits that Second() writes into its packets.
class CmStereoSource final : public NmToolkit::CmAudioSource
{
public:
    CmStereoSource()
        : CmAudioSource(nullptr, 0)
    {
    }
    double GetSamplingFrequency() const override { return Rate; }
    uint64_t GetChannels() const override { return 2; }
    uint64_t GetBitsPerSample() const override { return 16; }
};

// A second of a track as recorded: 50 packets of 20 ms of a tone.
std::unique_ptr<NmToolkit::ImData> Second(int track, int second)
{
    std::vector<std::shared_ptr<NmToolkit::ImMediaData>> packets;
    for (int packet = 0; packet < 50; ++packet)
    {
        std::vector<uint8_t> payload;
        for (uint64_t i = 0; i < Rate / 50; ++i)
        {
            // The time restarts at 0 in each second. That leaves no jump between seconds, because
            // the tone frequencies are whole numbers of hertz (300, 400, 500, 600) and so complete
            // their last cycle there.
            const double t = static_cast<double>(static_cast<uint64_t>(packet) * Rate / 50 + i) / Rate;
            const auto value = static_cast<int16_t>(8000 * std::sin(2 * M_PI * (300 + 100 * track) * t));
            for (int channel = 0; channel < 2; ++channel)
            {
                payload.push_back(static_cast<uint8_t>(value & 0xFF));
                payload.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
            }
        }
        NmGenericByteData::CmGenericAudioStreamDataPacket bytes(true);
        // 960 frames of two 16-bit channels make 3840 bytes.
        bytes.Allocate(payload.size());
        std::copy(payload.begin(), payload.end(), bytes.GetPayload());
        bytes.SetCodec(NmMediaProcessing::AudioCodecPCM);
        bytes.SetSamplingRate(Rate);
        bytes.SetChannelCount(2);
        bytes.SetBitsPerSample(16);
        // Packet 5 of second 3 begins at 1000 + 3000 + 100 = 4100 ms, right where packet 4 ends,
        // so the audio is contiguous.
        const int64_t time = 1000 + second * 1000 + packet * 20;
        packets.push_back(NmToolkitTest::MediaDataOver<NmGenericByteData::CmGenericAudioStreamDataPacket>(
            std::vector<uint8_t>(bytes.GetBuffer(), bytes.GetBuffer() + bytes.GetSize()), nullptr,
            NmTimeStamp::CmTimeStamp(time)));
    }
    return std::make_unique<NmToolkitTest::CmTestVector>(std::vector<uint8_t>(), 0, 1000 + second * 1000, packets);
}

void BM_MixFourStereoTracks(benchmark::State& state)
{
    std::vector<std::vector<std::unique_ptr<NmToolkit::ImData>>> items(Tracks);
    for (int track = 0; track < Tracks; ++track)
        for (int second = 0; second < Seconds; ++second)
            items[track].push_back(Second(track, second));
    std::vector<std::unique_ptr<NmToolkit::CmAudioSource>> sources;
    for (int track = 0; track < Tracks; ++track)
        sources.push_back(std::make_unique<CmStereoSource>());
    for (auto _ : state)
    {
        NmToolkit::CmAudioTrackMixer mixer(sources, 7);
        mixer.SetTrackNumber(6);
        NmToolkit::CmMatroskaEmitter emitter(nullptr);
        NmToolkit::cue_list_t cues;
        // As the interleaving feeds it: each track's next second, and what is ready in between.
        for (int second = 0; second < Seconds; ++second)
            for (int track = 0; track < Tracks; ++track)
            {
                mixer.Feed(items[track][second].get(), track);
                // While a later track still lacks this second, the mixer is not ready and the loop
                // body is skipped.
                while (mixer.IsReady())
                    mixer.WriteNext(emitter, cues, 1000);
            }
        for (int track = 0; track < Tracks; ++track)
            mixer.Feed(nullptr, track);
        // The ten seconds begin at 1000 ms and end at 11000 ms, so neither limit cuts anything
        // off.
        mixer.Flush(emitter, cues, 1000, 1000 + Seconds * 1000);
        benchmark::DoNotOptimize(emitter.GetPosition());
    }
    // kIsRate divides the total by the measured time: ten seconds mixed in 50 ms would show as
    // 200.
    state.counters["realtime"] =
        benchmark::Counter(Seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_MixFourStereoTracks)->Unit(benchmark::kMillisecond);
} // namespace
