/*
 * Turns live packets into images ready to draw. AddLiveData records each packet in the GOP buffer
 * and decodes it; the decoder hands pictures to OnSurface, which thins them out to the frame rate
 * and prepares them. Pump then moves them through a transform stage and a copy stage as the GPU
 * finishes, and Enqueue appends them to the list that GetImage empties by the clock. A decoding
 * failure stops the flow until GetImage has shown it once and asked for a reset, which AddLiveData
 * carries out. GetCurrentSurface decodes the shown picture again from a copy of the GOP buffer.
 */
#include "Toolkits/Renderer/ImageQueueLive.h"

#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/GenericByteData/PacketTypes.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/PrivacyMask.h"

#include <algorithm>

namespace NmToolkit
{
using NmMediaProcessing::CmDxSurface;
using NmMediaProcessing::CmSequentialVideoDecoder;
using NmThread::CmCriticalSectionScope;
using NmTimeStamp::CmTimeSpan;
using NmTimeStamp::CmTimeStamp;

CmImageQueueLive::CmImageQueueLive(const parameters_t& parameters, uint32_t tag,
                                   std::shared_ptr<CmDigitalZoomController> zoom, int32_t frameRate)
    : CmImageQueue(parameters, tag, std::move(zoom))
{
    m_clock = std::make_shared<CmFlexibleClock>();
    m_controller.SetClock(m_clock);
    // BuildDecoderSettings calls virtual methods that are still pure while the base is being
    // constructed, so the decoder has to be created here and not there.
    m_decoder = std::make_unique<CmSequentialVideoDecoder>(BuildDecoderSettings(),
                                                           static_cast<NmMediaProcessing::ImSurfaceConsumer*>(this));
    SetFrameRate(frameRate);
}

CmImageQueueLive::~CmImageQueueLive() = default;

void CmImageQueueLive::SetFrameRate(int32_t rate)
{
    m_frameRate = rate;
    // Whole milliseconds between pictures: 25 gives 40, 30 gives 33, 1000 and above give 1. Rate 0
    // is kept out of the division; it makes AddLiveData and OnSurface discard what they get.
    const int64_t interval = rate == 0 ? 0 : rate < 1000 ? 1000 / rate : 1;
    m_minimumInterval = CmTimeSpan(0, 0, 0, 0, interval);
}

void CmImageQueueLive::UpdatePrivacyMask(const ImData& data)
{
    CmCriticalSectionScope guard(m_maskLock, true);
    const ImPrivacyMaskProperty* property = GetPrivacyMaskProperty(data);
    if (property == nullptr)
    {
        m_privacyMask.reset();
        return;
    }
    // A mask with the identifier already held is not cloned again. One without an identifier
    // cannot be compared, so it is cloned for every packet.
    const uint64_t held = m_privacyMask ? m_privacyMask->GetMaskIdentifier() : CmPrivacyMaskProperty::NoIdentifier;
    if (held != CmPrivacyMaskProperty::NoIdentifier && held == property->GetMaskIdentifier())
        return;
    std::unique_ptr<ImProperty> clone(property->Clone());
    // Ownership passes to the shared pointer only if the cast succeeds. Otherwise the unique
    // pointer deletes the clone and no mask is held.
    m_privacyMask.reset(dynamic_cast<ImPrivacyMaskProperty*>(clone.get()));
    if (m_privacyMask)
        clone.release();
}

std::shared_ptr<ImPrivacyMaskProperty> CmImageQueueLive::GetPrivacyMask()
{
    CmCriticalSectionScope guard(m_maskLock, true);
    // Returns a shared pointer, so a mask replaced by UpdatePrivacyMask in the meantime lives as
    // long as the caller keeps the result.
    return m_privacyMask;
}

bool CmImageQueueLive::GetFrameInfo(const ImData& data, CmTimeStamp& sequenceBegin)
{
    const NmGenericByteData::CmGenericByteData bytes(data.GetDataPointer(), data.GetDataSize());
    // Data of another kind counts as no key frame and leaves sequenceBegin as it was.
    if (!bytes.IsSinglePacket() || bytes.GetType() != NmGenericByteData::kVideoStreamPacketType)
        return false;
    const NmGenericByteData::CmGenericVideoStreamDataPacket packet(data.GetDataPointer(), data.GetDataSize());
    sequenceBegin = packet.GetSequenceBeginTime();
    return packet.IsKeyFrame();
}

void CmImageQueueLive::AddLiveData(std::unique_ptr<ImData> data)
{
    CmCriticalSectionScope gpu(m_gpuLock, true);
    // GetImage only sets the request, on the composite renderer's thread; the decoder is reset
    // here, on the thread that uses it. The state is cleared last, so pictures that the flush
    // still delivers are dropped by OnSurface.
    if (m_resetRequested.exchange(false))
    {
        m_decoder->Flush();
        m_decoder->Reset();
        m_decoderState = NothingDecoded;
    }
    auto* media = dynamic_cast<ImMediaData*>(data.get());
    if (media == nullptr || m_decoderState == DecodingFailed || m_frameRate == 0)
        return;
    CmTimeStamp sequenceBegin;
    const bool key = GetFrameInfo(*media, sequenceBegin);
    NotifyFrameStatistics(key, static_cast<uint32_t>(std::min<uint64_t>(media->GetDataSize(), UINT32_MAX)),
                          CmTimeStamp(media->GetBeginTimeStamp()));
    // The very first key frame is also decoded and flushed on its own, so the first picture
    // shows without the decoder's delay.
    if (!m_firstPictureDecoded && key)
    {
        // The flag is set in OnSurface, so if this yields no picture, the next key frame is
        // treated the same way.
        Decode(*media);
        m_decoder->Flush();
    }
    // Both pointers refer to one object, whose ownership moves to the GOP buffer. Decode reads it
    // afterwards, so Add must still hold the packet when it returns true.
    data.release();
    if (m_gopBuffer.Add(std::unique_ptr<ImMediaData>(media), key, sequenceBegin))
        Decode(*media);
}

void CmImageQueueLive::Decode(const ImData& data)
{
    m_decoder->Decode(NmGenericByteData::CmGenericByteData(data.GetDataPointer(), data.GetDataSize()));
    // Remembered so that GetImage can label a failure image without calling the decoder from its
    // own thread.
    m_codec = m_decoder->GetCodec();
}

void CmImageQueueLive::OnDecodingFailed()
{
    // Stays set until a reset; meanwhile AddLiveData and OnSurface discard their input.
    m_decoderState = DecodingFailed;
}

void CmImageQueueLive::OnSurface(std::shared_ptr<CmDxSurface>& decoded)
{
    if (m_decoderState == DecodingFailed)
        return;
    m_decoderState = PictureDecoded;
    m_firstPictureDecoded = true;
    if (m_frameRate == 0)
        return;
    if (m_frameRate != EveryFrame)
    {
        CmCriticalSectionScope guard(m_queueLock, true);
        // Measured from the last picture in the list; an empty list lets any picture through. At
        // rate 10 the interval is 100 ms, so after a picture at 0 those at 40 and 80 are dropped
        // and the one at 120 passes.
        if (!m_images.empty() && decoded->TimeStamp() - m_images.back().m_surface->TimeStamp() < m_minimumInterval)
            return;
    }
    m_controller.Update(decoded->TimeStamp(), m_parameters.bufferLength);
    if (m_transformStage.size() >= StageLimit)
    {
        NotifyOverflow(1);
        return;
    }
    m_displayTransformer.SetPrivacyMask(GetPrivacyMask().get());
    // A second pointer, because PrepareForDisplay may replace the surface and the decoder's own
    // reference must not change.
    std::shared_ptr<CmDxSurface> surface = decoded;
    PrepareForDisplay(surface);
    m_transformStage.push_back(std::move(surface));
    Pump();
}

void CmImageQueueLive::Pump()
{
    CmCriticalSectionScope gpu(m_gpuLock, true);
    // Only the front is tested, so an unfinished picture holds back those behind it and the order
    // is kept. Nothing waits for the GPU here; what is unfinished stays for the next call.
    while (!m_transformStage.empty() && m_transformStage.front()->IsFlushed())
    {
        std::shared_ptr<CmDxSurface> surface = std::move(m_transformStage.front());
        m_transformStage.pop_front();
        if (m_copyStage.size() >= StageLimit)
            NotifyOverflow(1);
        else
            m_copyStage.push_back(CopyToDevice(surface, false));
    }
    while (!m_copyStage.empty() && m_copyStage.front()->IsFlushed())
    {
        std::shared_ptr<CmDxSurface> surface = std::move(m_copyStage.front());
        m_copyStage.pop_front();
        Enqueue(std::move(surface));
    }
}

void CmImageQueueLive::Enqueue(std::shared_ptr<CmDxSurface> surface)
{
    CmImageDetails details(surface);
    details.m_imageSyncTag = m_tag;
    details.m_decoderKind = MapDecoderKind(m_decoder->GetDecoderImplementation());
    details.m_codec = m_decoder->GetCodec();
    std::string name;
    std::string location;
    // Asked before the queue lock is taken, so GetImage is not held up by the decoder.
    if (surface->IsKeyFrame())
        m_decoder->GetAdapterInformation(name, location);

    bool kept = true;
    uint32_t size = 0;
    {
        CmCriticalSectionScope guard(m_queueLock, true);
        if (surface->IsKeyFrame())
        {
            m_adapterName = name;
            m_adapterLocation = location;
        }
        if (!m_images.empty())
        {
            // Neighbours delimit each other: with pictures at 0, 40 and 80 still queued, the one
            // at 40 begins at 0 and ends at 80. If the previous one was already taken, the picture
            // begins at its own stamp.
            m_images.back().m_endTime = surface->TimeStamp();
            details.m_beginTime = m_images.back().m_surface->TimeStamp();
        }
        m_imageQueued = true;
        m_images.push_back(std::move(details));
        const int64_t span = GetQueuedSpan(true, 1.0).GetMilliseconds();
        const int64_t length = m_parameters.bufferLength;
        // Allows a quarter more than the buffer length, not counting the front image. For 400 ms
        // the limit is 500: at 40 ms spacing 14 images span 480 and stay, while a 15th makes it
        // 520 and the oldest, not the new one, is dropped.
        kept = span <= length + length / 4;
        if (!kept)
            m_images.pop_front();
        size = static_cast<uint32_t>(m_images.size());
    }
    if (kept)
        NotifySize(size);
    else
        NotifyOverflow(1);
}

bool CmImageQueueLive::GetImage(CmImageDetails& image)
{
    bool result = false;
    bool underflow = false;
    size_t skipped = 0;
    uint32_t size = 0;
    std::string name;
    std::string location;
    {
        CmCriticalSectionScope guard(m_queueLock, true);
        if (!m_images.empty())
        {
            m_failureShown = false;
            const size_t before = m_images.size();
            if (DropDue(m_clock->GetTime(), true))
            {
                // Counts only the overdue images DropDue removed, not the one being returned.
                skipped = before - m_images.size();
                image = std::move(m_images.front());
                m_images.pop_front();
                size = static_cast<uint32_t>(m_images.size());
                if (image.m_surface->IsKeyFrame())
                {
                    name = m_adapterName;
                    location = m_adapterLocation;
                }
                // Set from the picture shown before this one, so the release time stays behind the
                // picture now on screen, which GetCurrentSurface may have to decode again.
                if (m_lastShown)
                    m_gopBuffer.SetReleaseTime(m_lastShown->m_surface->TimeStamp());
                m_lastShown = image;
                result = true;
            }
        }
        else
        {
            underflow = true;
            if (m_decoderState != DecodingFailed)
            {
                m_failureShown = false;
                if (!m_imageQueued)
                {
                    image = CmImageDetails(m_tag, false);
                    // Makes the waiting image appear once; Reset clears the flag and allows it
                    // again.
                    m_imageQueued = true;
                    result = true;
                }
            }
            else
            {
                if (!m_failureShown)
                {
                    // The first call after a failure returns the failure image; later calls
                    // request the reset instead.
                    image = CmImageDetails(m_tag, true);
                    image.m_codec = m_codec;
                    m_failureShown = true;
                    result = true;
                }
                else
                    m_resetRequested = true;
                // No picture is taken in this state to move the release time on, so the clock does
                // it.
                m_gopBuffer.SetReleaseTime(m_clock->GetTimeStamp());
            }
        }
    }
    if (underflow)
        NotifyUnderflow();
    if (skipped > 0)
    {
        NotifyOverflow(static_cast<uint32_t>(skipped));
        NotifySize(size);
    }
    if (!name.empty())
        NotifyGpuInformation(name, location);
    return result;
}

void CmImageQueueLive::GetCurrentSurface(std::shared_ptr<CmDxSurface>& out)
{
    CmTimeStamp shown;
    std::optional<CmGOPBuffer> copy;
    {
        CmCriticalSectionScope guard(m_queueLock, true);
        if (!m_lastShown)
        {
            out = BlankSurface();
            return;
        }
        shown = m_lastShown->m_surface->TimeStamp();
        // Working on a copy lets the queue lock go before the slow decoding. It must be released
        // before the GPU lock is taken: Enqueue takes the queue lock inside the GPU lock, and the
        // opposite order here could deadlock.
        copy.emplace(m_gopBuffer);
    }
    CmCriticalSectionScope gpu(m_gpuLock, true);
    std::shared_ptr<CmDxSurface> surface = copy->GetSurfaceAt(shown);
    if (!surface)
    {
        out = BlankSurface();
        return;
    }
    // The temporary shared pointer keeps the mask alive until the call returns.
    TransformSnapshot(surface, GetPrivacyMask().get());
    out = std::move(surface);
}

bool CmImageQueueLive::UpdateRenderingParameters(const parameters_t& parameters)
{
    // Compared before the base class overwrites the stored parameters. A new window size alone
    // resets only an NVIDIA decoder.
    const bool resized =
        parameters.windowWidth != m_parameters.windowWidth || parameters.windowHeight != m_parameters.windowHeight;
    const bool reset = parameters.decodingMode != m_parameters.decodingMode ||
                       parameters.decoderOption != m_parameters.decoderOption ||
                       (resized && m_decoder->IsNvidiaDecoder());
    const bool changed = CmImageQueue::UpdateRenderingParameters(parameters);
    if (changed)
        m_decoder->SetSettings(BuildDecoderSettings());
    // All fields that lead here are also compared by the base class, so the new settings have
    // already been passed on.
    if (reset)
        m_decoder->Reset();
    return changed;
}

void CmImageQueueLive::SetClock(std::shared_ptr<ImFlexibleClock> clock)
{
    CmImageQueue::SetClock(std::move(clock));
    // Uses the member because the argument has been moved from.
    m_controller.SetClock(m_clock);
}

void CmImageQueueLive::OnReset()
{
    // Called by Reset with the GPU and queue locks held. The last shown image and the GOP buffer
    // are kept, so GetCurrentSurface can still find its picture.
    m_decoder = std::make_unique<CmSequentialVideoDecoder>(BuildDecoderSettings(),
                                                           static_cast<NmMediaProcessing::ImSurfaceConsumer*>(this));
    m_images.clear();
    m_imageQueued = false;
    m_controller.SetClock(m_clock);
    // Pictures from the former decoder would otherwise be queued after the reset.
    m_transformStage.clear();
    m_copyStage.clear();
}
} // namespace NmToolkit
