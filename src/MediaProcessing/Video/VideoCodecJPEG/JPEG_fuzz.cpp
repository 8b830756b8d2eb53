// Decode and analyse any bytes as a JPEG picture at every divisor: false or a picture, never a
// crash, and only the system's own errors.
#include "MediaProcessing/Video/VideoCodecJPEG/JPEGTestSupport.h"
#include "MediaProcessing/Video/VideoCodecJPEG/VideoAnalyzerJPEG.h"
#include "MediaProcessing/Video/VideoCodecJPEG/VideoDecoderJPEG.h"
#include "Primitives/Common/Error.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The shift binds tighter than the comparison, so inputs of up to 1048576 bytes run and longer
    // ones are skipped.
    if (size == 0 || size > 1 << 20)
        return 0;
    NmMediaProcessing::CmVideoAnalyzerJPEG analyzer;
    NmMediaProcessing::SmResolution resolution;
    analyzer.Analyze(data, size, resolution);
    // Being static, the pool is created on the first run that gets here and then serves every
    // later run, while the decoder is new for each input.
    static const auto pool = NmMediaProcessing::NmJPEGTest::Pool();
    NmMediaProcessing::CmVideoDecoderJPEG decoder(pool, nullptr);
    for (const uint32_t divisor : {1u, 8u})
    {
        NmMediaProcessing::SmVideoDecoderSettings settings;
        settings.m_scaleDivisor = divisor;
        decoder.SetSettings(settings);
        NmMediaProcessing::CmImage image;
        NmMediaProcessing::SmVideoDecodingResult result;
        try
        {
            // The abort can fire only at divisor 1, where the analyser's width must match the
            // picture's display width or its stored width. At divisor 8 the `divisor == 1` term is
            // false, so that pass only exercises the decoder.
            if (decoder.Decode(data, size, NmMediaProcessing::SmFrameInfo(), image, result) &&
                result.m_pictureProduced && resolution.m_width != image.GetDisplayWidth() * divisor && divisor == 1 &&
                resolution.m_width != image.GetWidth())
                std::abort();
        }
        catch (const NmError::CmError&)
        {
        }
    }
    return 0;
}
