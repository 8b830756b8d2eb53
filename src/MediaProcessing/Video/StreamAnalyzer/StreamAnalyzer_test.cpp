/*
 * Runs the analyzer template with a traits class that numbers the packets it sees, so the numbers
 * show whether the state survived a call. The static Made counts constructions of the state across
 * analyzers, which is why a test sets it to zero before making its own. One test follows a state
 * through both forms of Analyze and a Reset; the other checks that bad input is refused before a
 * state exists.
 */
#include "MediaProcessing/Video/StreamAnalyzer/StreamAnalyzer.h"

#include "Primitives/GenericByteData/GoldenPacketsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
using NmGenericByteData::CmGenericByteData;
using NmGenericByteDataTest::GoldenPacket;

// Numbers the packets it sees and reports each packet's number and type; recognises every type
// but metadata.
struct SmCountingTraits
{
    struct state_t
    {
        // Counts constructions, so a test can tell a kept state from a new one.
        state_t() { ++Made; }
        uint32_t seen = 0;
    };
    struct result_t
    {
        uint32_t number = 0;
        uint32_t type = 0;
    };
    static bool Analyze(state_t& state, const CmGenericByteData& packet, result_t& result)
    {
        // Returns before the counter or the result is touched, so a refused packet uses up no
        // number.
        if (packet.GetType() == 48)
            return false;
        result.number = ++state.seen;
        result.type = packet.GetType();
        return true;
    }
    static inline int Made = 0;
};
using CmCountingAnalyzer = NmMediaProcessing::CmStreamAnalyzer<SmCountingTraits>;

// Fails when nothing is thrown and when the message or code differs; an exception of another type
// is not caught here and fails the test itself.
void ExpectNullInput(const std::function<void()>& action)
{
    try
    {
        action();
        ADD_FAILURE() << "no error";
    }
    catch (const NmError::CmIntegrityError& e)
    {
        EXPECT_EQ("Null input parameters given", e.GetMessage());
        EXPECT_EQ(3, e.GetErrorCode());
    }
}
} // namespace

TEST(StreamAnalyzer, KeepsOneStateFromTheFirstPacketUntilReset)
{
    SmCountingTraits::Made = 0;
    CmCountingAnalyzer analyzer;
    // Building the analyzer makes no state; the first packet does.
    EXPECT_EQ(0, SmCountingTraits::Made);

    const std::vector<uint8_t>& video = GoldenPacket("video");
    const CmGenericByteData packet(video.data(), video.size());
    SmCountingTraits::result_t result;
    ASSERT_TRUE(analyzer.Analyze(packet, result));
    EXPECT_EQ(1u, result.number);
    EXPECT_EQ(16u, result.type);
    // The bytes form reads them as the same packet, with the same state.
    ASSERT_TRUE(analyzer.Analyze(video.data(), video.size(), result));
    EXPECT_EQ(2u, result.number);
    EXPECT_EQ(1, SmCountingTraits::Made);

    // An unrecognised packet leaves the result as it was.
    const std::vector<uint8_t>& metadata = GoldenPacket("metadata");
    EXPECT_FALSE(analyzer.Analyze(metadata.data(), metadata.size(), result));
    EXPECT_EQ(2u, result.number);

    analyzer.Reset();
    ASSERT_TRUE(analyzer.Analyze(packet, result));
    EXPECT_EQ(1u, result.number);
    // Made is static and outlives Reset, so the second state brings it to 2 while its own
    // numbering starts again at 1.
    EXPECT_EQ(2, SmCountingTraits::Made);
}

TEST(StreamAnalyzer, RefusesMissingAndInconsistentBytesBeforeMakingTheState)
{
    SmCountingTraits::Made = 0;
    CmCountingAnalyzer analyzer;
    SmCountingTraits::result_t result;
    const std::vector<uint8_t>& video = GoldenPacket("video");
    ExpectNullInput([&] { analyzer.Analyze(CmGenericByteData(), result); });
    // The size is not zero here, so the null pointer alone has to cause the refusal; the next call
    // turns this round.
    ExpectNullInput([&] { analyzer.Analyze(nullptr, 32, result); });
    ExpectNullInput([&] { analyzer.Analyze(video.data(), 0, result); });
    // A length field that reaches past the bytes given.
    ExpectNullInput([&] { analyzer.Analyze(video.data(), video.size() - 1, result); });
    EXPECT_EQ(0, SmCountingTraits::Made);
}
