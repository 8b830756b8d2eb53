#pragma once

#include "MediaProcessing/Video/GenericVideo/VideoSequenceSplitter.h"
#include "Primitives/Common/GenericError.h"
#include "TestSupport/EncodedVideo.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

// Checks of sequence splitters: every Split result of a buffer, and the cut of a file made by
// ffmpeg compared with the packets and picture types ffprobe reads.
namespace NmSplitterTest
{
using NmMediaProcessing::ImVideoSequenceSplitter;
using NmMediaProcessing::SmVideoSequenceSplitResult;

struct SmPicture
{
    bool key = false;
    bool more = false;
    uint64_t offset = 0;
    uint64_t length = 0;
    uint64_t index = 0;
    uint32_t type = 0;

    bool operator==(const SmPicture&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const SmPicture& p)
{
    return out << "{" << (p.key ? "key " : "") << p.offset << "+" << p.length << " #" << p.index << " type " << p.type
               << (p.more ? " more" : "") << "}";
}

inline SmPicture PictureOf(const SmVideoSequenceSplitResult& r)
{
    return {r.m_keyFrame, r.m_moreFrames, r.m_offset, r.m_length, r.m_frameIndex, r.m_pictureType};
}

struct SmSplit
{
    std::vector<SmPicture> pictures;
    // False when a Split call returned false; the pictures before it are kept.
    bool complete = true;
};

// Calls Split with the same buffer until no more pictures follow or a call fails.
inline SmSplit SplitAll(ImVideoSequenceSplitter& splitter, const std::vector<uint8_t>& buffer)
{
    SmSplit split;
    SmVideoSequenceSplitResult result;
    do
    {
        if (!splitter.Split(buffer.data(), buffer.size(), result))
        {
            split.complete = false;
            EXPECT_EQ(SmPicture(), PictureOf(result)) << "a failed Split leaves the result cleared";
            return split;
        }
        split.pictures.push_back(PictureOf(result));
    } while (result.m_moreFrames && split.pictures.size() <= buffer.size());
    return split;
}

// The integrity error a call throws, as its code and message; code -1 when it throws none.
inline std::pair<int32_t, std::string> IntegrityErrorOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const NmError::CmIntegrityError& error)
    {
        return {error.GetErrorCode(), error.GetMessage()};
    }
    return {-1, ""};
}

// Cuts the file at `path` into sequences where ffprobe's decoder finds intra pictures, splits
// each with `splitter`, and expects ffprobe's packets: offsets and lengths within the sequence,
// intra pictures as key frames, and `pictureType` throughout.
inline void ExpectSequencesCutLikeFfprobe(ImVideoSequenceSplitter& splitter, const std::string& path,
                                          uint32_t pictureType)
{
    const std::vector<uint8_t> bytes = NmTestSupport::ReadFileBytes(path);
    const std::vector<NmTestSupport::SmProbedPacket> packets = NmTestSupport::ProbePackets(path);
    ASSERT_FALSE(packets.empty());
    ASSERT_EQ(0u, packets.front().pos);
    ASSERT_EQ('I', packets.front().pictureType);
    size_t sequences = 0;
    for (size_t first = 0; first < packets.size();)
    {
        size_t last = first + 1;
        while (last < packets.size() && packets[last].pictureType != 'I')
            ++last;
        const uint64_t begin = packets[first].pos;
        const uint64_t end = packets[last - 1].pos + packets[last - 1].size;
        ASSERT_LE(end, bytes.size());
        const std::vector<uint8_t> sequence(bytes.begin() + static_cast<std::ptrdiff_t>(begin),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(end));
        std::vector<SmPicture> expected;
        for (size_t p = first; p < last; ++p)
        {
            ASSERT_EQ(packets[p].pos, p == first ? begin : packets[p - 1].pos + packets[p - 1].size);
            expected.push_back({packets[p].pictureType == 'I', p + 1 < last, packets[p].pos - begin, packets[p].size,
                                p - first, pictureType});
        }
        const SmSplit split = SplitAll(splitter, sequence);
        EXPECT_TRUE(split.complete) << "sequence at " << begin;
        EXPECT_EQ(expected, split.pictures) << "sequence at " << begin;
        ++sequences;
        first = last;
    }
    EXPECT_GT(sequences, 1u);
}
} // namespace NmSplitterTest
