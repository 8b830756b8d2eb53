#pragma once

#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoUnitStreamSplitterH264.h"
#include "MediaProcessing/Video/VideoCodecH264/VideoParserH264.h"
#include "MediaProcessing/Video/VideoCodecH264/VideoSequenceSplitterSpecificCodec.h"

namespace NmMediaProcessing
{
// Cuts the Annex B bytes of one H.264 sequence into its access units, one per Split call. A frame
// runs from the unit that begins its access unit (a delimiter, an SEI, parameter sets or its first
// slice) to the next such unit. Its key-frame flag marks an IDR picture, or an intra picture that
// follows a recovery point or begins the buffer: open-GOP cameras begin their groups with those.
class CmVideoSequenceSplitterH264 final
    : public CmVideoSequenceSplitterSpecificCodec<CmVideoUnitStreamSplitterH264, CmVideoParserH264>
{
public:
    ~CmVideoSequenceSplitterH264() override;
};
} // namespace NmMediaProcessing
