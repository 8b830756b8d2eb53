/*
 * Plays the live stream of a source: SetLiveFrameRate starts and stops the stream, and each Step
 * reads one item and passes it on. Media data goes to the image queue after its sequence number
 * has been checked for lost frames, and out-of-band data goes to the state machine. Connection
 * errors and repeated time-outs are reported to the state machine, which then changes the
 * connection state. m_started tells whether a stream is running and decides whether Step, the
 * destructor and parameter updates touch the source.
 */
#include "Toolkits/Renderer/SourceRendererLiveMode.h"

#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/GenericVideoStreamDataPacket.h"
#include "Primitives/GenericByteData/PacketTypes.h"
#include "Toolkits/Framework/Core/MediaData.h"
#include "Toolkits/Framework/Core/OutOfBandData.h"
#include "Toolkits/Framework/Core/ToolkitError.h"

namespace NmToolkit
{
CmSourceRendererLiveMode::CmSourceRendererLiveMode(ImStateMachine* stateMachine, ImLiveSourceToolkit* live,
                                                   const parameters_t& parameters, uint32_t tag,
                                                   std::shared_ptr<CmDigitalZoomController> zoom)
    : CmSourceRendererMode(stateMachine, tag)
    , m_live(live)
    , m_queue(parameters, tag, std::move(zoom), CmImageQueueLive::EveryFrame)
    , m_selection(
          CreateStreamSelection(parameters.liveAdaptiveStreaming, parameters.windowWidth, parameters.windowHeight))
{
    // The start uses m_selection, so that has to be built before this call.
    SetLiveFrameRate(EveryFrame);
    if (auto* observer = dynamic_cast<ImImageQueueObserver*>(stateMachine))
        m_queue.AddObserver(observer);
}

CmSourceRendererLiveMode::~CmSourceRendererLiveMode()
{
    // Only a running stream is stopped; after a break or a failed start m_started is already
    // false.
    if (m_live == nullptr || !m_started)
        return;
    try
    {
        m_live->StopLiveStream();
    }
    catch (const ImToolkitError&)
    {
        // The source is gone or going; there is nothing left to stop.
    }
}

void CmSourceRendererLiveMode::Stopped()
{
    m_started = false;
    // With -1 the first frame of the next stream has no predecessor, so the jump in numbering is
    // not counted as loss.
    m_lastSequenceNumber = -1;
    m_queue.Reset();
}

void CmSourceRendererLiveMode::SetLiveFrameRate(uint32_t rate)
{
    if (m_live != nullptr)
    {
        try
        {
            // Only the change between zero and non-zero touches the stream. Going from 25 to 10
            // leaves it running and just gives the queue the new rate.
            if (rate != 0 && !m_started)
            {
                m_live->StartLiveStream(m_selection);
                m_started = true;
            }
            else if (rate == 0 && m_started)
            {
                m_live->StopLiveStream();
                Stopped();
            }
        }
        catch (const ImNotConnectedError&)
        {
            Stopped();
            m_stateMachine->OnConnectionFailed();
        }
        catch (const ImStreamError&)
        {
            Stopped();
            m_stateMachine->OnConnectionLost();
        }
    }
    m_queue.SetFrameRate(static_cast<int32_t>(rate));
}

void CmSourceRendererLiveMode::UpdateRenderingParameters(const parameters_t& parameters)
{
    // Kept even while no stream runs, because the next start uses it.
    m_selection =
        CreateStreamSelection(parameters.liveAdaptiveStreaming, parameters.windowWidth, parameters.windowHeight);
    m_queue.UpdateRenderingParameters(parameters);
    if (m_started)
        m_live->UpdateLiveStreamSelection(m_selection);
}

int32_t CmSourceRendererLiveMode::SequenceNumber(const ImData& data)
{
    const NmGenericByteData::CmGenericByteData bytes(data.GetDataPointer(), data.GetDataSize());
    // The type is checked before the bytes are read as a video packet; anything else has no number
    // and yields -1.
    if (!bytes.IsSinglePacket() || bytes.GetType() != NmGenericByteData::kVideoStreamPacketType)
        return -1;
    const NmGenericByteData::CmGenericVideoStreamDataPacket packet(data.GetDataPointer(), data.GetDataSize());
    return packet.GetSequenceNumber();
}

uint32_t CmSourceRendererLiveMode::LostBetween(int32_t last, int32_t next)
{
    // A repeated number lost nothing; counting it as one before the last would report 4294967295.
    if (next == last)
        return 0;
    // The numbers wrapped around after 65535. From 65534 to 1 this gives 1 - 65534 + 65535 = 2,
    // the missing 65535 and 0.
    if (last > next)
        return static_cast<uint32_t>(next - last + 65535);
    // From 10 to 14 three frames are missing, 14 - 10 - 1; direct successors give 0.
    return next != last + 1 ? static_cast<uint32_t>(next - last - 1) : 0;
}

uint64_t CmSourceRendererLiveMode::Step()
{
    // The result is the wait before the next step. A running stream returns 0, as GetLiveData does
    // the waiting itself, up to ReadTimeOut.
    if (!m_started || m_live == nullptr)
        return 10;
    ImData* read = nullptr;
    bool delivered = false;
    try
    {
        delivered = m_live->GetLiveData(read, ReadTimeOut);
    }
    catch (const ImBreakError&)
    {
        // A break comes from the renderer when the use changes or ends. The stream is stopped
        // without reporting a lost connection, and later steps do not read until it is started
        // again.
        try
        {
            m_live->StopLiveStream();
        }
        catch (const ImToolkitError&)
        {
            // Stopping after a break only tidies up; the stream is not read again either way.
        }
        m_started = false;
        return 0;
    }
    catch (const ImNotConnectedError&)
    {
        m_queue.Reset();
        m_stateMachine->OnConnectionLost();
        return 0;
    }
    catch (const ImToolkitError&)
    {
        // Other toolkit errors skip just this read. This clause has to stay last, or it would
        // catch any of the types above that derive from it.
        return 0;
    }
    // Takes ownership at once, so the item is deleted on each path that does not pass it on.
    std::unique_ptr<ImData> data(read);
    if (!delivered)
    {
        // Only time-outs in a row count, since a delivery sets the counter back to zero. Below the
        // limit the queue is still pumped, although no new frame came.
        if (++m_timeOuts >= TimeOutLimit)
        {
            m_queue.Reset();
            m_stateMachine->OnConnectionLost();
            return 0;
        }
        m_queue.Pump();
        return 0;
    }
    m_timeOuts = 0;
    // A delivery without data still shows that the source is alive, so it has cleared the counter
    // above.
    if (!data)
        return 0;
    if (dynamic_cast<ImMediaData*>(data.get()) != nullptr)
    {
        const int32_t number = SequenceNumber(*data);
        // 0 and -1 are not compared but still become the last number. From 65535 over 0 to 1
        // nothing is lost, and after a -1 the next frame starts afresh.
        if (m_lastSequenceNumber != -1 && number != 0 && number != -1)
        {
            const uint32_t lost = LostBetween(m_lastSequenceNumber, number);
            if (lost != 0)
                m_stateMachine->AddLostFrames(lost);
        }
        m_lastSequenceNumber = number;
        // The mask and the number must be read first, because AddLiveData takes the data away.
        m_queue.UpdatePrivacyMask(*data);
        m_queue.AddLiveData(std::move(data));
    }
    else if (dynamic_cast<ImOutOfBandData*>(data.get()) != nullptr)
        m_stateMachine->OnOutOfBandData(data.release());
    return 0;
}
} // namespace NmToolkit
