#pragma once

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserDataSource.h"

#include <cstddef>
#include <vector>

namespace NmMediaProcessing
{
// A data source over a list of spans, never copying their bytes. Reads that stay within one span
// are served from the span last used; any other costs one binary search over the spans.
class CmVideoParserDataSourceBufferSpan final : public ImVideoParserDataSource
{
public:
    CmVideoParserDataSourceBufferSpan();

    void Clear() override;
    void Append(const SmVideoParserDataSpan& span) override;
    // A zero length appends an empty span that no position selects.
    void Append(const uint8_t* data, uint64_t length) override;
    uint8_t GetByte(uint64_t position) const override;
    uint64_t GetSize() const override;

private:
    struct SmEntry
    {
        uint64_t begin;
        uint64_t end;
        const uint8_t* data;
    };
    static constexpr size_t None = static_cast<size_t>(-1);

    std::vector<SmEntry> m_entries;
    // The entry of the last read, or None.
    mutable size_t m_cached = None;
};
} // namespace NmMediaProcessing
