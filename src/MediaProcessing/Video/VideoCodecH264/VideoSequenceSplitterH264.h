#pragma once

#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoUnitStreamSplitterH264.h"
#include "MediaProcessing/Video/VideoCodecH264/VideoParserH264.h"
#include "MediaProcessing/Video/VideoCodecH264/VideoSequenceSplitterSpecificCodec.h"

namespace NmMediaProcessing
{
// Cuts the Annex B bytes of one H.264 sequence into its access units, one per Split call. A frame
// runs from the unit that begins its access unit (a delimiter, an SEI, parameter sets or its first
// slice) to the next such unit. Its key-frame flag marks an IDR picture, or a first frame of the
// buffer that is an intra picture or follows a recovery point: open-GOP and intra-refresh cameras
// begin their groups with those. Later intra pictures and recovery points are ordinary frames.
class CmVideoSequenceSplitterH264 final
    : public CmVideoSequenceSplitterSpecificCodec<CmVideoUnitStreamSplitterH264, CmVideoParserH264>
{
public:
    ~CmVideoSequenceSplitterH264() override;
};
} // namespace NmMediaProcessing
