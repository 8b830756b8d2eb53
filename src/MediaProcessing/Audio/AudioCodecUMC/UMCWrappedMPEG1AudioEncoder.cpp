/*
 * Hands the frames given to EncodeUMCFrame to the kit's MP3 encoder, once the constructor has made
 * sure that IPP is initialised.
 */
#include "MediaProcessing/Audio/AudioCodecUMC/UMCWrappedMPEG1AudioEncoder.h"

#include "MediaProcessing/IPP/AutoInitializeIPP.h"

namespace NmMediaProcessing
{
CmUMCWrappedMPEG1AudioEncoder::CmUMCWrappedMPEG1AudioEncoder()
{
    NmIPP::CmAutoInitializeIPP::EnsureInitialized();
}

UMC::Status CmUMCWrappedMPEG1AudioEncoder::EncodeUMCFrame(UMC::MediaData* in, UMC::MediaData* out)
{
    return UMC::MP3Encoder::GetFrame(in, out);
}
} // namespace NmMediaProcessing
