// The data compressor: its streams inflated by Python's zlib, which also computes the checksum
// each stream must end with.
#include "MediaProcessing/Utilities/MotionDetection/DataCompressor.h"

#include "TestSupport/Command.h"
#include "TestSupport/EncodedVideo.h"
#include "TestSupport/TempDirectory.h"
#include "TestSupport/PythonCommand.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace NmMediaProcessing;

namespace
{
std::vector<uint8_t> StreamOf(const SmCompressedData& compressed, uint64_t prefix)
{
    return std::vector<uint8_t>(compressed.m_data.get() + prefix, compressed.m_data.get() + compressed.m_size);
}

struct SmInflated
{
    bool ok = false;
    std::vector<uint8_t> bytes;
    // Python's Adler-32 of the inflated bytes and the stream's trailer, both as hex.
    std::string adler32;
    std::string trailer;
};

// Each stream inflated by Python's zlib.
std::vector<SmInflated> InflateWithPython(const std::vector<std::vector<uint8_t>>& streams)
{
    NmTestSupport::CmTempDirectory directory;
    std::string command =
        NmTestSupport::PythonCommand() + " " +
        NmTestSupport::ShellQuoted((NmTestSupport::SourceDirectory() / "testdata/MotionDetection/inflate.py").string());
    for (size_t i = 0; i < streams.size(); ++i)
    {
        const std::string path = directory / ("stream" + std::to_string(i));
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(streams[i].data()), static_cast<std::streamsize>(streams[i].size()));
        command += " " + NmTestSupport::ShellQuoted(path);
    }
    int status = -1;
    std::istringstream lines(NmTestSupport::CommandOutput(command, &status));
    EXPECT_EQ(0, status) << command;
    std::vector<SmInflated> inflated;
    for (std::string path, first; lines >> path >> first;)
    {
        SmInflated one;
        one.ok = first != "error";
        if (one.ok)
        {
            one.adler32 = first;
            lines >> one.trailer;
            one.bytes = NmTestSupport::ReadFileBytes(path + ".out");
        }
        inflated.push_back(one);
    }
    EXPECT_EQ(streams.size(), inflated.size());
    return inflated;
}

std::vector<uint8_t> RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

std::vector<uint8_t> Repeated(const std::string& text, size_t times)
{
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < times; ++i)
        bytes.insert(bytes.end(), text.begin(), text.end());
    return bytes;
}
} // namespace

// Empty, repetitive, incompressible and long inputs, behind prefixes of 0 and 4 bytes: each
// result is the prefix and one complete zlib stream of the input, closed by its Adler-32.
TEST(DataCompressor, StreamsInflateToTheInputAndEndWithItsChecksum)
{
    const std::vector<std::vector<uint8_t>> inputs = {
        {}, Repeated("motion ", 1000), RandomBytes(100000, 1), Repeated("0123456789abcdef", 40000)};
    CmDataCompressor compressor;
    std::vector<std::vector<uint8_t>> streams;
    for (const uint64_t prefix : {0u, 4u})
    {
        for (const std::vector<uint8_t>& input : inputs)
        {
            const SmCompressedData compressed = compressor.Compress(prefix, input.data(), input.size());
            ASSERT_NE(nullptr, compressed.m_data);
            EXPECT_EQ(compressed.m_size, compressed.m_capacity);
            ASSERT_GT(compressed.m_size, prefix + 6);
            streams.push_back(StreamOf(compressed, prefix));
        }
    }
    const std::vector<SmInflated> inflated = InflateWithPython(streams);
    ASSERT_EQ(streams.size(), inflated.size());
    for (size_t i = 0; i < streams.size(); ++i)
    {
        SCOPED_TRACE(i);
        const std::vector<uint8_t>& input = inputs[i % inputs.size()];
        ASSERT_TRUE(inflated[i].ok);
        EXPECT_EQ(input, inflated[i].bytes);
        EXPECT_EQ(inflated[i].adler32, inflated[i].trailer);
        // The same input gives the same stream, whatever came before it.
        EXPECT_EQ(streams[i % inputs.size()], streams[i]);
    }
    // An empty message: the checksum of nothing is 1.
    EXPECT_EQ("00000001", inflated[0].trailer);
    // Repetitive input shrinks; incompressible input grows by little.
    EXPECT_LT(streams[1].size(), inputs[1].size() / 10);
    EXPECT_LT(streams[2].size(), inputs[2].size() + inputs[2].size() / 100);
}

// Threads share one compressor: every stream is whole and the same as a lone compressor's.
TEST(DataCompressor, CallsFromSeveralThreadsGiveWholeStreams)
{
    const auto compressor = std::make_shared<CmDataCompressor>();
    std::vector<std::vector<uint8_t>> inputs;
    std::vector<std::vector<uint8_t>> expected;
    CmDataCompressor alone;
    for (unsigned i = 0; i < 4; ++i)
    {
        inputs.push_back(i % 2 == 0 ? RandomBytes(20000, i) : Repeated("grid " + std::to_string(i), 5000));
        expected.push_back(StreamOf(alone.Compress(4, inputs[i].data(), inputs[i].size()), 4));
    }
    std::vector<std::vector<std::vector<uint8_t>>> made(inputs.size());
    std::vector<std::thread> threads;
    for (size_t t = 0; t < inputs.size(); ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 20; ++round)
                    made[t].push_back(StreamOf(compressor->Compress(4, inputs[t].data(), inputs[t].size()), 4));
            });
    for (std::thread& thread : threads)
        thread.join();
    for (size_t t = 0; t < inputs.size(); ++t)
        for (const std::vector<uint8_t>& stream : made[t])
            EXPECT_EQ(expected[t], stream) << t;
}
