#pragma once

#include "MediaProcessing/Video/VideoCodecCommon/VideoUnitStreamSplitter.h"

namespace NmMediaProcessing
{
// Cuts an H.264 Annex B byte stream into NAL units: each unit runs from its start code (00 00 01,
// or 00 00 00 01) to the next start code. Emulation prevention is left to the bit reader.
class CmVideoUnitStreamSplitterH264 final : public ImVideoUnitStreamSplitter
{
public:
    // Starts the primitives the search uses.
    CmVideoUnitStreamSplitterH264();

    bool FindVideoUnit(const uint8_t* buffer, uint64_t size, SmVideoUnitSplitResult& result) override;
    void Reset() override {}

    // Finds the first unit of the buffer, start code included; bytes before its start code are
    // skipped. A zero byte just before the next start code stays in the unit, except the one that
    // makes that start code a four-byte one. No start code gives length 0. Always true; a null
    // buffer or a size of 0 throws the integrity error code 3.
    static bool FindNALUnit(const uint8_t* buffer, uint64_t size, SmVideoUnitSplitResult& result);
};
} // namespace NmMediaProcessing
