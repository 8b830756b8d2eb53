/*
 * Keeps coded frames grouped from key frame to key frame and decodes one picture of them on
 * request. Add starts a group at each key frame, drops old groups from the front and appends to
 * the newest. GetSurfaceAt finds the group by time and lets it drive the decoder, which hands
 * pictures back through OnSurface. Copies of a buffer share the groups but not the list, so a
 * group lives until the last list lets it go.
 */
#include "Toolkits/Renderer/GOPBuffer.h"

#include "MediaProcessing/Video/HardwareInformation/DX11Information.h"
#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/Core/MediaDataVector.h"
#include "Toolkits/Renderer/ImageQueue.h"

namespace NmToolkit
{
using NmMediaProcessing::CmDxSurface;
using NmThread::CmCriticalSectionScope;
using NmTimeStamp::CmTimeStamp;

CmGOPBuffer::CmGOP::CmGOP()
    : m_ownsFrames(true)
{
}

CmGOPBuffer::CmGOP::CmGOP(const ImData& data)
    : m_ownsFrames(false)
{
    // Data of neither type leaves the group empty, and both its times then read as zero ticks.
    if (const auto* vector = dynamic_cast<const ImMediaDataVector*>(&data))
    {
        for (const ImMediaData* frame : vector->GetMediaData())
            m_frames.push_back(frame);
    }
    else if (const auto* single = dynamic_cast<const ImMediaData*>(&data))
        m_frames.push_back(single);
}

CmGOPBuffer::CmGOP::~CmGOP()
{
    if (m_ownsFrames)
        for (const ImMediaData* frame : m_frames)
            delete frame;
}

void CmGOPBuffer::CmGOP::Append(std::unique_ptr<ImMediaData> frame)
{
    std::lock_guard<std::mutex> guard(m_framesLock);
    m_frames.push_back(frame.release());
}

std::vector<const ImMediaData*> CmGOPBuffer::CmGOP::Frames() const
{
    std::lock_guard<std::mutex> guard(m_framesLock);
    return m_frames;
}

CmTimeStamp CmGOPBuffer::CmGOP::GetFirstTime() const
{
    std::lock_guard<std::mutex> guard(m_framesLock);
    return m_frames.empty() ? CmTimeStamp::FromTicks(0) : CmTimeStamp(m_frames.front()->GetBeginTimeStamp());
}

CmTimeStamp CmGOPBuffer::CmGOP::GetLastTime() const
{
    std::lock_guard<std::mutex> guard(m_framesLock);
    return m_frames.empty() ? CmTimeStamp::FromTicks(0) : CmTimeStamp(m_frames.back()->GetBeginTimeStamp());
}

void CmGOPBuffer::CmGOP::Decode(std::shared_ptr<CmDxSurface>& out, const CmTimeStamp& target,
                                NmMediaProcessing::CmSequentialVideoDecoder& decoder)
{
    // Works on a copy of the list, so Append may go on meanwhile. The pointers stay valid because
    // frames are deleted only with the group.
    const std::vector<const ImMediaData*> frames = Frames();
    m_result.reset();
    m_target = target;
    decoder.SetConsumer(this);
    for (const ImMediaData* frame : frames)
    {
        decoder.Decode(NmGenericByteData::CmGenericByteData(frame->GetDataPointer(), frame->GetDataSize()));
        if (m_result)
            break;
    }
    // The decoder may still hold back its last pictures; flushing brings them out when the target
    // was not among those delivered.
    if (!m_result)
        decoder.Flush();
    out = std::move(m_result);
}

void CmGOPBuffer::CmGOP::OnSurface(std::shared_ptr<CmDxSurface>& surface)
{
    // Exact match only: with frames at 0, 40 and 80 ms, a target of 60 ms gives no picture.
    if (surface->TimeStamp() == m_target)
        m_result = surface;
}

CmGOPBuffer::CmGOPBuffer()
    : m_decoder(CmImageQueue::SnapshotDecoderSettings())
{
}

CmGOPBuffer::CmGOPBuffer(const CmGOPBuffer& other)
    : m_decoder(CmImageQueue::SnapshotDecoderSettings())
{
    CmCriticalSectionScope guard(other.m_lock, true);
    m_groups = other.m_groups;
    m_releaseTime = other.m_releaseTime;
}

bool CmGOPBuffer::Add(std::unique_ptr<ImMediaData> frame, bool keyFrame, const CmTimeStamp& sequenceBegin)
{
    CmCriticalSectionScope guard(m_lock, true);
    if (keyFrame)
    {
        // Stops at the first group that ends at or after the release time, so a group ending
        // exactly then stays.
        while (!m_groups.empty() && m_groups.front()->GetLastTime() < m_releaseTime)
            m_groups.pop_front();
        m_groups.push_back(std::make_shared<CmGOP>());
    }
    // A frame of a group whose key frame never came cannot be decoded.
    if (m_groups.empty() || (!keyFrame && m_groups.back()->GetFirstTime() != sequenceBegin))
        return false;
    m_groups.back()->Append(std::move(frame));
    return true;
}

void CmGOPBuffer::SetReleaseTime(const CmTimeStamp& time)
{
    CmCriticalSectionScope guard(m_lock, true);
    m_releaseTime = time;
}

std::shared_ptr<CmDxSurface> CmGOPBuffer::GetSurfaceAt(const CmTimeStamp& time)
{
    CmCriticalSectionScope guard(m_lock, true);
    for (const auto& group : m_groups)
        if (group->GetFirstTime() <= time && group->GetLastTime() >= time)
        {
            // Stays null when the group spans the time but yields no picture for it; the small
            // substitute below is for times outside every group.
            std::shared_ptr<CmDxSurface> surface;
            group->Decode(surface, time, m_decoder);
            return surface;
        }
    const auto device = NmHardwareInformation::CmDX11Information::Instance()->CreateDeviceWithMostDisplaysAttached();
    return std::make_shared<CmDxSurface>(2, 2, DXGI_FORMAT_B8G8R8A8_UNORM, 0, device, 3);
}

size_t CmGOPBuffer::GroupCount() const
{
    CmCriticalSectionScope guard(m_lock, true);
    return m_groups.size();
}
} // namespace NmToolkit
