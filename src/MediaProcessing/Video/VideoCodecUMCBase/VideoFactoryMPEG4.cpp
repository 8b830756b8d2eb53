/*
 * Builds the MPEG-4 analysis tools: the shared kit-based analyzer set up for the MPEG-4 decoder,
 * and a splitter made without regard to the analyzer or to IPP.
 */
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoFactoryMPEG4.h"

#include "MediaProcessing/IPP/AutoInitializeIPP.h"
#include "MediaProcessing/Video/VideoCodecMPEG4/VideoSequenceSplitterMPEG4.h"
#include "MediaProcessing/Video/VideoCodecUMCBase/VideoAnalyzerBaseUMC.h"
#include "Platform/CodecKit/VideoDecoder.h"
#include "Platform/CodecKit/VideoDecoderParams.h"

namespace NmMediaProcessing
{
std::unique_ptr<ImVideoAnalyzer> CmVideoFactoryMPEG4::CreateAnalyzer()
{
    auto analyzer = std::make_unique<CmVideoAnalyzerBaseUMC<UMC::MPEG4VideoDecoder, UMC::VideoDecoderParams>>();
    // Should this throw, the unique_ptr already holds the analyzer and frees it.
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
    return analyzer;
}

std::unique_ptr<ImVideoSequenceSplitter> CmVideoFactoryMPEG4::CreateSequenceSplitter()
{
    return std::make_unique<CmVideoSequenceSplitterMPEG4>();
}
} // namespace NmMediaProcessing
