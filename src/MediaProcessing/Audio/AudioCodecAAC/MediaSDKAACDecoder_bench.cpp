// Decoding 60 s of 48 kHz stereo AAC through the Media SDK AAC decoder, against libavcodec's
// decoder on the same frames.
#include "MediaProcessing/Audio/AudioCodecAAC/MediaSDKAACDecoder.h"
#include "MediaProcessing/Audio/GenericAudio/RawAudioData.h"
#include "Primitives/GenericByteData/GenericAudioStreamDataPacket.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

namespace
{
constexpr int kRate = 48000;
constexpr int kChannels = 2;
constexpr int kSeconds = 60;

// ADTS frames of a two-tone signal, encoded once with libavcodec.
const std::vector<std::vector<uint8_t>>& Frames()
{
    // A function-local static runs the lambda on the first call only; later calls return the same
    // frames.
    static const std::vector<std::vector<uint8_t>> frames = []
    {
        std::vector<std::vector<uint8_t>> out;
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        AVCodecContext* encoder = avcodec_alloc_context3(codec);
        encoder->sample_rate = kRate;
        av_channel_layout_default(&encoder->ch_layout, kChannels);
        encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder->bit_rate = 128000;
        avcodec_open2(encoder, codec, nullptr);
        AVFrame* frame = av_frame_alloc();
        AVPacket* packet = av_packet_alloc();
        const int sampleRateIndex = 3; // 48 kHz
        // 60 s are 2,880,000 samples, or 2812.5 frames of 1024. The last start is 2812 * 1024 =
        // 2,879,488, so 2813 full frames are sent, ending 512 samples past the minute.
        for (int64_t start = 0; start <= int64_t{kRate} * kSeconds; start += 1024)
        {
            frame->nb_samples = 1024;
            frame->format = AV_SAMPLE_FMT_FLTP;
            av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
            av_frame_get_buffer(frame, 0);
            for (int c = 0; c < kChannels; ++c)
            {
                // The planar float format keeps each channel in its own array. Channel 0 carries
                // 440 Hz and channel 1 660 Hz; adding start to i keeps the phase continuous from
                // frame to frame.
                auto* samples = reinterpret_cast<float*>(frame->extended_data[c]);
                for (int i = 0; i < 1024; ++i)
                    samples[i] = static_cast<float>(0.3 * std::sin((start + i) * (440.0 + 220 * c) * 2 * M_PI / kRate));
            }
            avcodec_send_frame(encoder, frame);
            // The encoder holds its own reference to what it was sent, so the frame can be emptied
            // here for the next av_frame_get_buffer.
            av_frame_unref(frame);
            // One sent frame need not give exactly one packet, so the encoder is drained until it
            // has nothing ready.
            while (avcodec_receive_packet(encoder, packet) == 0)
            {
                // The ADTS length counts the 7 header bytes as well as the payload. It is split
                // over three bytes: a length of 348 puts 0 into adts[3], 43 into adts[4] and 4
                // into the top three bits of adts[5].
                const int length = packet->size + 7;
                std::vector<uint8_t> adts(static_cast<size_t>(length));
                adts[0] = 0xFF;
                adts[1] = 0xF1;
                adts[2] = static_cast<uint8_t>((1 << 6) | (sampleRateIndex << 2));
                adts[3] = static_cast<uint8_t>((kChannels << 6) | ((length >> 11) & 3));
                adts[4] = static_cast<uint8_t>((length >> 3) & 0xFF);
                adts[5] = static_cast<uint8_t>(((length & 7) << 5) | 0x1F);
                adts[6] = 0xFC;
                std::memcpy(adts.data() + 7, packet->data, static_cast<size_t>(packet->size));
                out.push_back(std::move(adts));
                av_packet_unref(packet);
            }
        }
        av_packet_free(&packet);
        av_frame_free(&frame);
        avcodec_free_context(&encoder);
        return out;
    }();
    return frames;
}

void BM_DecodeAacMediaSdk(benchmark::State& state)
{
    std::vector<NmGenericByteData::CmGenericAudioStreamDataPacket> packets;
    // The first call to Frames() encodes the signal here, ahead of the timed loop, as does the
    // copying into packets.
    packets.reserve(Frames().size());
    for (const auto& bytes : Frames())
    {
        packets.emplace_back(true);
        packets.back().Allocate(bytes.size());
        std::memcpy(packets.back().GetPayload(), bytes.data(), bytes.size());
    }
    for (auto _ : state)
    {
        // Built inside the loop, so opening the session, the set-up from the first header and
        // closing are part of the measured time.
        NmMediaProcessing::CmMediaSDKAACDecoder decoder;
        NmMediaProcessing::CmRawAudioData output(kChannels, kRate, 16,
                                                 uint64_t{kRate} * kSeconds * kChannels * 2 + 65536);
        for (const auto& packet : packets)
            decoder.GetFrame(packet, output);
        benchmark::DoNotOptimize(output.GetData());
        // One second is 48000 * 2 * 2 = 192,000 bytes, so 11,520,000 bytes show as 60. A value far
        // below that means frames were not decoded.
        state.counters["seconds"] = static_cast<double>(output.GetSize()) / (kRate * kChannels * 2);
    }
}
BENCHMARK(BM_DecodeAacMediaSdk)->Unit(benchmark::kMillisecond);

void BM_DecodeAacLibavcodec(benchmark::State& state)
{
    for (auto _ : state)
    {
        // The decoder's whole lifetime is timed here too, but its frames are dropped as they come,
        // without being gathered in an output buffer.
        const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_AAC);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        decoder->sample_rate = kRate;
        av_channel_layout_default(&decoder->ch_layout, kChannels);
        avcodec_open2(decoder, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        for (const auto& bytes : Frames())
        {
            // av_new_packet adds the zeroed padding that libavcodec's readers may run into, which
            // the plain vectors lack.
            av_new_packet(packet, static_cast<int>(bytes.size()));
            std::memcpy(packet->data, bytes.data(), bytes.size());
            avcodec_send_packet(decoder, packet);
            av_packet_unref(packet);
            while (avcodec_receive_frame(decoder, frame) == 0)
            {
                benchmark::DoNotOptimize(frame->extended_data[0]);
                av_frame_unref(frame);
            }
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
    }
}
BENCHMARK(BM_DecodeAacLibavcodec)->Unit(benchmark::kMillisecond);
} // namespace
