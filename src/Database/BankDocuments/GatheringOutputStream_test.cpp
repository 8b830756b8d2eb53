/*
 * Checks that gathering changes neither the bytes that arrive nor the places where the receiving
 * stream gives its hints, and that a failed write can be repeated. A recording stream takes the
 * place of the real one. The first test sends the same pieces to one recorder directly and to
 * another through the gathering stream, then compares the two records. The second arms a single
 * failure in the recorder and looks at what was kept.
 */
#include "Database/BankDocuments/GatheringOutputStream.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <random>
#include <string>
#include <vector>

using NmDatabase::CmGatheringOutputStream;

namespace
{
// Keeps every write apart and, as the system stream does with its write-back hint, marks where
// the bytes written since the last mark first reach `every`.
class CmHintingStream : public NmCommon::ImOutputStream
{
public:
    explicit CmHintingStream(uint64_t every)
        : m_every(every)
    {
    }
    uint64_t Write(const void* buffer, uint64_t size, stream_mode_t) override
    {
        // Fails before anything is recorded and disarms itself, so a repeated write goes through.
        if (m_failNext)
        {
            m_failNext = false;
            throw NmError::CmError(QM_LOCATION, "disk full");
        }
        m_writes.emplace_back(static_cast<const char*>(buffer), static_cast<size_t>(size));
        m_bytes += m_writes.back();
        m_notHinted += size;
        if (m_notHinted >= m_every)
        {
            m_hints.push_back(m_bytes.size());
            // The excess is dropped, not carried over: with a mark every 8 bytes, a write of 10
            // gives one mark and counting restarts at 0, not 2.
            m_notHinted = 0;
        }
        return size;
    }
    void Flush() override { m_flushedAt.push_back(m_bytes.size()); }

    std::vector<std::string> m_writes;
    std::string m_bytes;
    // Positions are totals of bytes received so far, which makes them comparable between streams
    // that got different writes.
    std::vector<size_t> m_hints;
    std::vector<size_t> m_flushedAt;
    bool m_failNext = false;

private:
    uint64_t m_every;
    uint64_t m_notHinted = 0;
};

std::string Piece(size_t size, size_t index)
{
    // The index shifts the first letter, so swapped or lost neighbours show up in the bytes: size
    // 3 at index 25 gives "zab".
    std::string piece(size, '\0');
    for (size_t i = 0; i < size; ++i)
        piece[i] = static_cast<char>('a' + (index + i) % 26);
    return piece;
}
} // namespace

TEST(GatheringOutputStream, HintsFollowTheSameBytesAsWithoutItInFewerWrites)
{
    constexpr uint64_t Group = 256;
    // The fixed seed repeats the same sizes on each run; the cases draw from it in order, so
    // changing the first random case also changes the second.
    std::mt19937_64 random(7);
    const auto randomSizes = [&](size_t count, size_t largeEvery)
    {
        // About one size in `largeEvery` is drawn from 0 to 767, the others from 0 to 39.
        std::vector<size_t> sizes(count);
        for (size_t& size : sizes)
            size = random() % largeEvery == 0 ? random() % (3 * Group) : random() % 40;
        return sizes;
    };
    const std::pair<const char*, std::vector<size_t>> cases[] = {
        {"small writes", randomSizes(3000, 3001)},
        {"small writes among writes of up to three groups", randomSizes(600, 4)},
        {"writes that fill a group exactly", std::vector<size_t>(40, 64)},
        {"one byte short, then one", {255, 1, 255, 1, 1, 255}},
        {"writes of a group and more between small ones", {10, 256, 3, 600, 255, 257}},
        {"empty writes", {0, 100, 0, 0, 156, 0, 300, 0}},
        {"nothing", {}},
    };
    for (const auto& [name, sizes] : cases)
    {
        CmHintingStream direct(Group);
        CmHintingStream gathered(Group);
        CmGatheringOutputStream gathering(gathered, Group);
        for (size_t index = 0; index < sizes.size(); ++index)
        {
            const std::string piece = Piece(sizes[index], index);
            direct.Write(piece.data(), piece.size(), NmCommon::ImStreamTypes::mode_default);
            EXPECT_EQ(piece.size(), gathering.Write(piece.data(), piece.size(), NmCommon::ImStreamTypes::mode_default));
        }
        gathering.Flush();
        EXPECT_EQ(direct.m_bytes, gathered.m_bytes) << name;
        EXPECT_EQ(direct.m_hints, gathered.m_hints) << name;
        // One flush, and only after all the bytes had arrived; for the case without writes that
        // position is 0.
        EXPECT_EQ(std::vector<size_t>{direct.m_bytes.size()}, gathered.m_flushedAt) << name;
        // Only the last write, or one before a write of a group or more, is shorter than a group.
        for (size_t index = 0; index + 1 < gathered.m_writes.size(); ++index)
            EXPECT_TRUE(gathered.m_writes[index].size() >= Group || gathered.m_writes[index + 1].size() >= Group)
                << name << ", write " << index;
        // Not strictly fewer: with 10, 256, 3, 600, 255, 257 each small write is pushed out by the
        // large one after it, so all six arrive separately.
        EXPECT_LE(gathered.m_writes.size(), direct.m_writes.size()) << name;
    }
}

// As the cache file's writer does after a failed write: it writes the same bytes again.
TEST(GatheringOutputStream, AFailedWriteTakesNoneOfItsBytes)
{
    CmHintingStream stream(8);
    CmGatheringOutputStream gathering(stream, 8);
    gathering.Flush();
    EXPECT_TRUE(stream.m_writes.empty()) << "nothing gathered, nothing written";
    EXPECT_EQ(std::vector<size_t>{0}, stream.m_flushedAt);

    gathering.Write("abc", 3, NmCommon::ImStreamTypes::mode_default);
    EXPECT_TRUE(stream.m_writes.empty());
    stream.m_failNext = true;
    // 3 + 5 bytes reach the group of 8, so this write triggers the failing one. "abc" must stay
    // and "defgh" must go, or the repeat would deliver "defgh" twice.
    EXPECT_THROW(gathering.Write("defgh", 5, NmCommon::ImStreamTypes::mode_default), NmError::CmError);
    gathering.Write("defgh", 5, NmCommon::ImStreamTypes::mode_default);
    EXPECT_EQ(std::vector<std::string>{"abcdefgh"}, stream.m_writes);

    gathering.Write("ij", 2, NmCommon::ImStreamTypes::mode_default);
    // The failure hits the handing on of "ij", which precedes the long write, so neither has
    // arrived and "ij" is still gathered.
    stream.m_failNext = true;
    EXPECT_THROW(gathering.Write("0123456789", 10, NmCommon::ImStreamTypes::mode_default), NmError::CmError);
    EXPECT_EQ(std::vector<std::string>{"abcdefgh"}, stream.m_writes) << "the gathered bytes failed, not the long write";
    gathering.Write("0123456789", 10, NmCommon::ImStreamTypes::mode_default);
    gathering.Flush();
    EXPECT_EQ((std::vector<std::string>{"abcdefgh", "ij", "0123456789"}), stream.m_writes);
}
