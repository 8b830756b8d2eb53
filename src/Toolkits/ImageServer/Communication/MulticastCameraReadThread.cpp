/*
 * Runs the receiving side of a multicast stream on its own thread. ThreadFunction builds the
 * assembler and applies the mask text, then Receive joins the group, skips datagrams up to one
 * that ends a frame, and feeds the later ones to the assembler. The thread blocks in
 * m_events.Wait, so Stop has to set the event as well as m_running, the two members it shares with
 * the thread. Socket errors surface as exceptions in ThreadFunction, while a protocol fault is
 * handled inside the receive loop by finding a new frame end.
 */
#include "Toolkits/ImageServer/Communication/MulticastCameraReadThread.h"

#include "Primitives/Socket/Datagram.h"
#include "Toolkits/ImageServer/Communication/ImageServerConnection.h"
#include "Toolkits/ImageServer/Communication/MulticastFrameAssembler.h"
#include "Toolkits/ImageServer/Communication/MulticastReaderThreadError.h"

#include <exception>

namespace NmImageServer
{
namespace
{
constexpr uint64_t DatagramCapacity = 65535;
} // namespace

CmMulticastCameraReadThread::CmMulticastCameraReadThread(const std::string& groupAddress, uint16_t port,
                                                         uint32_t streamId, bool streamIdGiven,
                                                         CmImageServerConnection* connection,
                                                         const std::string& privacyMask)
    : m_connection(connection)
    , m_privacyMask(privacyMask)
    , m_port(port)
    , m_groupAddress(groupAddress)
    , m_streamId(streamIdGiven ? streamId : 0)
    , m_streamIdGiven(streamIdGiven)
{
}

CmMulticastCameraReadThread::~CmMulticastCameraReadThread()
{
    // Stop has to come first, since Join would otherwise wait for a loop that nothing ends. Both
    // happen here because the thread uses m_socket and m_events, which are destroyed after this
    // body.
    Stop();
    try
    {
        Join();
    }
    catch (const NmError::CmError&)
    {
    }
}

void CmMulticastCameraReadThread::Stop()
{
    // The event wakes a thread blocked in Wait; the flag ends a loop that is busy with datagrams.
    m_events.SetStop();
    m_running = 0;
}

bool CmMulticastCameraReadThread::ThreadFunction(uint64_t)
{
    try
    {
        CmMulticastFrameAssembler assembler(m_connection, m_streamId, m_streamIdGiven);
        // The mask is applied before the socket is opened, so a refused text ends the thread
        // without joining the group.
        if (m_connection->GetActiveClientCapabilities().privacyMask &&
            !assembler.StartPrivacyMask(m_privacyMask, m_connection->GetPrivacyMaskVersion()))
        {
            m_connection->HandleConnectionBroken();
            return true;
        }
        Receive(assembler);
    }
    catch (const std::exception&)
    {
        // Socket errors, a missing event, or a failure while the mask text was applied.
        m_running = 0;
        m_socket.Close();
        m_connection->HandleConnectionBroken();
        return true;
    }
    m_socket.Close();
    return true;
}

void CmMulticastCameraReadThread::Receive(CmMulticastFrameAssembler& assembler)
{
    const int family = m_groupAddress.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    m_socket.Open(m_port, "", 0, true, family);
    m_socket.JoinMulticastGroup(m_groupAddress, nullptr);
    m_socket.SetReceiveBufferSize(ReceiveBufferSize);
    m_socket.GetSocketHandles(m_handles);
    if (!m_events.HasStopEvent() || m_handles.empty())
        throw NmError::CmError(QM_LOCATION, "Missing socket event!");

    uint16_t boundary = 0;
    // The datagram that ends the wait is used up here; with boundary 40 the first fragment taken
    // is 41.
    if (m_running == 0 || !WaitForFrameBoundary(FirstBoundaryTimeout, boundary))
        return;
    assembler.Synchronise(boundary);
    NmSocket::CmDatagram datagram(DatagramCapacity);
    while (m_running != 0)
    {
        int readable = NmSocket::INVALID_SOCKET;
        const CmMulticastEventsOS::EmWake wake = m_events.Wait(m_handles, DataTimeout, readable);
        if (wake == CmMulticastEventsOS::EmWake::Stopped)
        {
            m_running = 0;
            break;
        }
        if (wake != CmMulticastEventsOS::EmWake::Readable)
        {
            // The delivered count starts at 1, so above 1 means a frame has come since the start
            // or the last Recover.
            m_connection->HandleMulticastNotice(assembler.GetFramesDelivered() > 1 ? 1 : 0, 255);
            continue;
        }
        if (!m_socket.ReceiveDatagram(datagram, nullptr) || datagram.GetSize() <= 12)
            continue;
        try
        {
            assembler.ProcessPacket(datagram.GetData(), datagram.GetSize());
        }
        catch (const CmMulticastReaderThreadError&)
        {
            // The broken frame's fragments go back before the wait, and Synchronise follows it
            // because the new base depends on the boundary found.
            assembler.Recover();
            if (!WaitForFrameBoundary(RecoveryBoundaryTimeout, boundary))
                break;
            assembler.Synchronise(boundary);
        }
    }
}

bool CmMulticastCameraReadThread::WaitForFrameBoundary(uint32_t timeout, uint16_t& sequenceNumber)
{
    NmSocket::CmDatagram datagram(DatagramCapacity);
    for (;;)
    {
        int readable = NmSocket::INVALID_SOCKET;
        const CmMulticastEventsOS::EmWake wake = m_events.Wait(m_handles, timeout, readable);
        if (wake == CmMulticastEventsOS::EmWake::Stopped)
        {
            m_running = 0;
            return false;
        }
        // A timeout does not end the wait: the notice is repeated after each quiet spell, so false
        // means stopped.
        if (wake != CmMulticastEventsOS::EmWake::Readable)
        {
            m_connection->HandleMulticastNotice(0, 65535);
            continue;
        }
        if (!m_socket.ReceiveDatagram(datagram, nullptr))
            continue;
        const uint8_t* bytes = datagram.GetData();
        // More than 4 bytes must be there before the marker and the number in bytes 1 to 3 are
        // read.
        if (datagram.GetSize() > 4 && (bytes[1] & 0x80) != 0)
        {
            // High byte first: 0x01 0x02 gives 258.
            sequenceNumber = static_cast<uint16_t>((bytes[2] << 8) | bytes[3]);
            return true;
        }
    }
}
} // namespace NmImageServer
