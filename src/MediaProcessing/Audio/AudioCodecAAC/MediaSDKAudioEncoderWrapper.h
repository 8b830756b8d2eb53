#pragma once

#include "Platform/MediaSdk/MediaSdk.h"

namespace NmMediaProcessing
{
// The Media SDK's audio encoding calls as virtual operations, each passing its arguments to the
// call of its name and answering its status, so that an encoder can be given another SDK.
class CmMediaSDKAudioEncoderWrapper
{
public:
    virtual ~CmMediaSDKAudioEncoderWrapper() = default;
    virtual mfxStatus MFXInit(mfxIMPL implementation, mfxVersion* version, mfxSession* session);
    virtual mfxStatus MFXAudioENCODE_QueryIOSize(mfxSession session, mfxAudioParam* parameters,
                                                 mfxAudioAllocRequest* request);
    virtual mfxStatus MFXAudioENCODE_Init(mfxSession session, mfxAudioParam* parameters);
    virtual mfxStatus MFXAudioENCODE_EncodeFrameAsync(mfxSession session, mfxAudioFrame* frame, mfxBitstream* bitstream,
                                                      mfxSyncPoint* point);
    virtual mfxStatus MFXAudioENCODE_Close(mfxSession session);
    virtual mfxStatus MFXAudioCORE_SyncOperation(mfxSession session, mfxSyncPoint point, mfxU32 waitMilliseconds);
    virtual mfxStatus MFXClose(mfxSession session);
};
} // namespace NmMediaProcessing
