/*
 * Forwards session and decoder operations to the call table in use, fetched anew for each
 * forwarded call, so a table swapped in between takes effect at once. A session owns the handle
 * that InitEx fills in, while a decoder works on the handle copied at its construction. The
 * decoder therefore has to be built after InitEx and destroyed before the session closes.
 */
#include "Platform/MediaSdk/MediaSdkSession.h"

namespace NmPlatform
{
mfxStatus MFXVideoSession::InitEx(mfxInitParam parameters)
{
    // An open session is to be closed first, as a handle already held in m_session would be
    // overwritten.
    return MediaSdkCalls().InitEx(parameters, &m_session);
}

mfxStatus MFXVideoSession::Close()
{
    // A second Close, such as the destructor's after an explicit one, ends here without reaching
    // the table.
    if (m_session == nullptr)
        return MFX_ERR_NONE;
    const mfxStatus status = MediaSdkCalls().Close(m_session);
    // The handle is dropped even when closing fails, so it is not closed again later.
    m_session = nullptr;
    return status;
}

mfxStatus MFXVideoSession::QueryVersion(mfxVersion* version)
{
    return MediaSdkCalls().QueryVersion(m_session, version);
}

mfxStatus MFXVideoSession::QueryIMPL(mfxIMPL* implementation)
{
    return MediaSdkCalls().QueryIMPL(m_session, implementation);
}

mfxStatus MFXVideoSession::SetFrameAllocator(mfxFrameAllocator* allocator)
{
    return MediaSdkCalls().SetFrameAllocator(m_session, allocator);
}

mfxStatus MFXVideoSession::SetHandle(mfxHandleType type, mfxHDL handle)
{
    return MediaSdkCalls().SetHandle(m_session, type, handle);
}

mfxStatus MFXVideoSession::SyncOperation(mfxSyncPoint point, mfxU32 waitMilliseconds)
{
    return MediaSdkCalls().SyncOperation(m_session, point, waitMilliseconds);
}

mfxStatus MFXVideoDECODE::Query(mfxVideoParam* in, mfxVideoParam* out)
{
    return MediaSdkCalls().DecodeQuery(m_session, in, out);
}

mfxStatus MFXVideoDECODE::DecodeHeader(mfxBitstream* bitstream, mfxVideoParam* parameters)
{
    return MediaSdkCalls().DecodeHeader(m_session, bitstream, parameters);
}

mfxStatus MFXVideoDECODE::QueryIOSurf(mfxVideoParam* parameters, mfxFrameAllocRequest* request)
{
    return MediaSdkCalls().DecodeQueryIOSurf(m_session, parameters, request);
}

mfxStatus MFXVideoDECODE::Init(mfxVideoParam* parameters)
{
    return MediaSdkCalls().DecodeInit(m_session, parameters);
}

mfxStatus MFXVideoDECODE::Reset(mfxVideoParam* parameters)
{
    return MediaSdkCalls().DecodeReset(m_session, parameters);
}

mfxStatus MFXVideoDECODE::Close()
{
    // m_session stays set afterwards, so an explicit Close and the destructor's each reach the
    // table.
    if (m_session == nullptr)
        return MFX_ERR_NONE;
    return MediaSdkCalls().DecodeClose(m_session);
}

mfxStatus MFXVideoDECODE::DecodeFrameAsync(mfxBitstream* bitstream, mfxFrameSurface1* work, mfxFrameSurface1** output,
                                           mfxSyncPoint* point)
{
    return MediaSdkCalls().DecodeFrameAsync(m_session, bitstream, work, output, point);
}
} // namespace NmPlatform
