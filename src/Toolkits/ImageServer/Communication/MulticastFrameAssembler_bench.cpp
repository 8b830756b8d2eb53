// Multicast images of 200 KB in 1400-byte RTP fragments put together from memory (no socket),
// against memcpy of the same payload bytes into one image buffer.
#include "Toolkits/ImageServer/Communication/ImageServerConnection.h"
#include "Toolkits/ImageServer/Communication/MulticastFrameAssembler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <vector>

using namespace NmImageServer;

namespace
{
// 204800 bytes in pieces of 1400 make 147 packets, the last with 400 bytes.
constexpr size_t ImageSize = 200 * 1024;
constexpr size_t FragmentSize = 1400;
constexpr size_t HeaderSize = 12;
constexpr uint32_t StreamId = 7;

// The packets of one image; the sequence numbers are filled in per run.
std::vector<std::vector<uint8_t>> ImagePackets()
{
    std::vector<std::vector<uint8_t>> packets;
    for (size_t offset = 0; offset < ImageSize; offset += FragmentSize)
    {
        const size_t length = std::min(FragmentSize, ImageSize - offset);
        std::vector<uint8_t> packet(HeaderSize + length);
        // RTP version 2 with no CSRC entries, so the payload starts right at byte 12.
        packet[0] = 0x80;
        packet[1] = 110;
        // The lowest byte of the big-endian SSRC, which is enough for an id below 256.
        packet[11] = StreamId;
        for (size_t i = 0; i < length; ++i)
            packet[HeaderSize + i] = static_cast<uint8_t>(offset + i);
        packets.push_back(std::move(packet));
    }
    // Only the last packet has the marker, so one pass over the list delivers one image.
    packets.back()[1] |= 0x80;
    return packets;
}

void Reassembly(benchmark::State& state)
{
    CmImageServerConnection connection;
    CmMulticastFrameAssembler assembler(&connection, StreamId, true);
    std::vector<std::vector<uint8_t>> packets = ImagePackets();
    uint16_t sequence = 0;
    // Number 0 stands for the end of an earlier frame, and the first packet is sent as 1.
    assembler.Synchronise(sequence++);
    for (auto _ : state)
    {
        for (auto& packet : packets)
        {
            // The packets are reused, with just their number rewritten. The 16-bit counter wraps
            // in long runs, so the cycle count is exercised too.
            packet[2] = static_cast<uint8_t>(sequence >> 8);
            packet[3] = static_cast<uint8_t>(sequence);
            ++sequence;
            assembler.ProcessPacket(packet.data(), packet.size());
        }
    }
    // The delivered count starts at 1, hence one more than the iterations; a run that lost images
    // would give a meaningless speed.
    if (assembler.GetFramesDelivered() != static_cast<uint64_t>(state.iterations()) + 1)
        state.SkipWithError("images were lost");
    // Payload bytes only, without headers, so the rate compares directly with Memcpy.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ImageSize));
}
BENCHMARK(Reassembly);

// The lower bound for the work: the same payloads copied in order into a buffer allocated once.
void Memcpy(benchmark::State& state)
{
    const std::vector<std::vector<uint8_t>> packets = ImagePackets();
    std::vector<uint8_t> image(ImageSize);
    for (auto _ : state)
    {
        size_t offset = 0;
        for (const auto& packet : packets)
        {
            std::memcpy(image.data() + offset, packet.data() + HeaderSize, packet.size() - HeaderSize);
            offset += packet.size() - HeaderSize;
        }
        // Without these two calls the compiler could drop the copies, as their result is not read.
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * ImageSize));
}
BENCHMARK(Memcpy);
} // namespace
