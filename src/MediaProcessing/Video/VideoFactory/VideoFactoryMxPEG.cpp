/*
 * Makes the MxPEG analyzer and sequence splitter, each call returning a new object that the caller
 * owns and that is given no link to the factory.
 */
#include "MediaProcessing/Video/VideoFactory/VideoFactoryMxPEG.h"

#include "MediaProcessing/Video/VideoCodecMxPEG/VideoAnalyzerMxPEG.h"
#include "MediaProcessing/Video/VideoCodecMxPEG/VideoSequenceSplitterMxPEG.h"

namespace NmMediaProcessing
{
std::unique_ptr<ImVideoAnalyzer> CmVideoFactoryMxPEG::CreateAnalyzer()
{
    return std::make_unique<CmVideoAnalyzerMxPEG>();
}

std::unique_ptr<ImVideoSequenceSplitter> CmVideoFactoryMxPEG::CreateSequenceSplitter()
{
    return std::make_unique<CmVideoSequenceSplitterMxPEG>();
}
} // namespace NmMediaProcessing
