/*
 * Builds the H.263 analysis tools: the shared kit-based analyzer set up for the H.263 decoder, and
 * a splitter of its own. The two are separate objects owned by the caller.
 */
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoFactoryH263.h"

#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "MediaProcessing/Video/VideoCodecH263/VideoSequenceSplitterH263.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoAnalyzerBaseUMC.h"
#include "Platform/CodecKit/VideoDecoder.h"
#include "Platform/CodecKit/VideoDecoderParams.h"

namespace NmMediaProcessing
{
std::unique_ptr<ImVideoAnalyzer> CmVideoFactoryH263::CreateAnalyzer()
{
    auto analyzer = std::make_unique<CmVideoAnalyzerBaseUMC<UMC::H263VideoDecoder, UMC::VideoDecoderParams>>();
    // IPP must be started before the caller first uses the analyzer.
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
    return analyzer;
}

std::unique_ptr<ImVideoSequenceSplitter> CmVideoFactoryH263::CreateSequenceSplitter()
{
    return std::make_unique<CmVideoSequenceSplitterH263>();
}
} // namespace NmMediaProcessing
