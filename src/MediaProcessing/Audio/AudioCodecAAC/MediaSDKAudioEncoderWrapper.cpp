/*
 * Forwards the audio encoder's SDK calls to the call table that NmPlatform::MediaSdkCalls()
 * returns, fetched anew on each call, so an object of this class holds no state. The session ties
 * the calls together: MFXInit receives the pointer through which a session is handed out, and the
 * query, initialisation, encoding, waiting and closing calls take that session by value.
 * MFXAudioENCODE_EncodeFrameAsync likewise takes a pointer for a sync point, which
 * MFXAudioCORE_SyncOperation then waits on for at most waitMilliseconds. Statuses go back
 * unchanged, so checking them is left to the caller.
 */
#include "MediaProcessing/Audio/AudioCodecAAC/MediaSDKAudioEncoderWrapper.h"

namespace NmMediaProcessing
{
mfxStatus CmMediaSDKAudioEncoderWrapper::MFXInit(mfxIMPL implementation, mfxVersion* version, mfxSession* session)
{
    return NmPlatform::MediaSdkCalls().AudioInit(implementation, version, session);
}

mfxStatus CmMediaSDKAudioEncoderWrapper::MFXAudioENCODE_QueryIOSize(mfxSession session, mfxAudioParam* parameters,
                                                                    mfxAudioAllocRequest* request)
{
    return NmPlatform::MediaSdkCalls().AudioEncodeQueryIOSize(session, parameters, request);
}

mfxStatus CmMediaSDKAudioEncoderWrapper::MFXAudioENCODE_Init(mfxSession session, mfxAudioParam* parameters)
{
    return NmPlatform::MediaSdkCalls().AudioEncodeInit(session, parameters);
}

mfxStatus CmMediaSDKAudioEncoderWrapper::MFXAudioENCODE_EncodeFrameAsync(mfxSession session, mfxAudioFrame* frame,
                                                                         mfxBitstream* bitstream, mfxSyncPoint* point)
{
    return NmPlatform::MediaSdkCalls().AudioEncodeFrameAsync(session, frame, bitstream, point);
}

mfxStatus CmMediaSDKAudioEncoderWrapper::MFXAudioENCODE_Close(mfxSession session)
{
    return NmPlatform::MediaSdkCalls().AudioEncodeClose(session);
}

mfxStatus CmMediaSDKAudioEncoderWrapper::MFXAudioCORE_SyncOperation(mfxSession session, mfxSyncPoint point,
                                                                    mfxU32 waitMilliseconds)
{
    return NmPlatform::MediaSdkCalls().AudioSyncOperation(session, point, waitMilliseconds);
}

mfxStatus CmMediaSDKAudioEncoderWrapper::MFXClose(mfxSession session)
{
    return NmPlatform::MediaSdkCalls().AudioClose(session);
}
} // namespace NmMediaProcessing
