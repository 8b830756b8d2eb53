#pragma once

#include "Platform/MediaSdk/MediaSdk.h"

// A Media SDK session and a decoder on it, with the operations of the SDK's wrapper classes of
// the same names; every call goes through the table in use (MediaSdk.h). Each closes what it
// opened when destroyed. Neither is copyable; one thread uses them at a time.
namespace NmPlatform
{
class MFXVideoSession
{
public:
    MFXVideoSession() = default;
    ~MFXVideoSession() { Close(); }
    MFXVideoSession(const MFXVideoSession&) = delete;
    MFXVideoSession& operator=(const MFXVideoSession&) = delete;

    mfxStatus InitEx(mfxInitParam parameters);
    mfxStatus Close();
    mfxStatus QueryVersion(mfxVersion* version);
    mfxStatus QueryIMPL(mfxIMPL* implementation);
    mfxStatus SetFrameAllocator(mfxFrameAllocator* allocator);
    mfxStatus SetHandle(mfxHandleType type, mfxHDL handle);
    mfxStatus SyncOperation(mfxSyncPoint point, mfxU32 waitMilliseconds);

    operator mfxSession() const { return m_session; }

private:
    mfxSession m_session = nullptr;
};

class MFXVideoDECODE
{
public:
    explicit MFXVideoDECODE(mfxSession session)
        : m_session(session)
    {
    }
    ~MFXVideoDECODE() { Close(); }
    MFXVideoDECODE(const MFXVideoDECODE&) = delete;
    MFXVideoDECODE& operator=(const MFXVideoDECODE&) = delete;

    mfxStatus Query(mfxVideoParam* in, mfxVideoParam* out);
    mfxStatus DecodeHeader(mfxBitstream* bitstream, mfxVideoParam* parameters);
    mfxStatus QueryIOSurf(mfxVideoParam* parameters, mfxFrameAllocRequest* request);
    mfxStatus Init(mfxVideoParam* parameters);
    mfxStatus Reset(mfxVideoParam* parameters);
    mfxStatus Close();
    mfxStatus DecodeFrameAsync(mfxBitstream* bitstream, mfxFrameSurface1* work, mfxFrameSurface1** output,
                               mfxSyncPoint* point);

private:
    mfxSession m_session;
};
} // namespace NmPlatform
