/*
 * Defines the splitter's destructor out of line, apart from the class declaration.
 */
#include "MediaProcessing/Video/VideoCodecH264/VideoSequenceSplitterH264.h"

namespace NmMediaProcessing
{
CmVideoSequenceSplitterH264::~CmVideoSequenceSplitterH264() = default;
} // namespace NmMediaProcessing
