#pragma once

#include "Toolkits/Storage/Matroska/MatroskaPacketsTestSupport.h"
#include "Toolkits/Storage/Matroska/VideoStrategy.h"

#include <functional>
#include <ostream>

// A Matroska file of one video track written as the export writes it: EBML header, seek head,
// Info with its duration, the track entry from the strategy, a cluster with one cue per group of
// frames from a key frame on, and the cues; the seek head and the duration are rewritten in place
// at the end. Only for the tests: the export itself interleaves several tracks.
namespace NmToolkitTest
{
// A recorded frame: its bytes are the media body, its time the begin time.
class CmTestFrame final : public NmToolkit::ImMediaData
{
public:
    CmTestFrame(const uint8_t* data, uint64_t size, int64_t time = 0)
        : m_data(data)
        , m_size(size)
        , m_time(time)
    {
    }
    explicit CmTestFrame(const std::vector<uint8_t>& bytes, int64_t time = 0)
        : CmTestFrame(bytes.data(), bytes.size(), time)
    {
    }
    int64_t GetBeginTimeStamp() const override { return m_time; }
    int64_t GetEndTimeStamp() const override { return m_time; }
    uint64_t GetDataSize() const override { return m_size; }
    const uint8_t* GetDataPointer() const override { return m_data; }
    NmToolkit::ImProperty* GetProperty(const std::string&) const override { return nullptr; }
    ImData* Clone() const override { return new CmTestFrame(*this); }
    uint64_t GetMediaBodySize() const override { return m_size; }
    const uint8_t* GetMediaBodyPointer() const override { return m_data; }

private:
    const uint8_t* m_data;
    uint64_t m_size;
    int64_t m_time;
};

struct SmTestFileLayout
{
    // The block times written, relative to the first frame, in writing order.
    std::vector<int64_t> times;
    // The stream position after each block.
    std::vector<uint64_t> blockEnds;
};

// Writes the packets (a group starts at every key packet; every packet is a key frame for
// `allKey` codecs, each then its own group) through a fresh emitter. `afterBlock`, when given,
// is called with the number of blocks written so far after each block; it may throw to cut
// the run short.
SmTestFileLayout WriteTestFile(std::ostream& out, NmToolkit::ImVideoStrategy& strategy, const SmTestStream& stream,
                               const std::function<void(uint64_t)>& afterBlock = {});
} // namespace NmToolkitTest
