#pragma once

#include "Primitives/Socket/DatagramSocket.h"
#include "Toolkits/ImageServer/Communication/StopableThread.h"
#include "Toolkits/ImageServer/Communication/posix/MulticastEventsOS.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace NmImageServer
{
class CmImageServerConnection;
class CmMulticastFrameAssembler;

// Receives a camera's live stream from a UDP multicast group and delivers its images and
// live-status packages to the connection (see CmMulticastFrameAssembler). It first waits for
// the end of a frame, so that the first image delivered is a whole one; after a protocol fault
// it drops what it holds and waits for a frame end again. Quiet spells are told as notices:
// (0, 65535) after 5 seconds (10 after a fault) without a frame end, (0 or 1, 255) after 10
// seconds without a packet. A socket error, or a mask text the connection's mask refuses, ends
// the thread as a lost connection; Stop ends it at once.
class CmMulticastCameraReadThread : public CmStopableThread
{
public:
    static constexpr uint32_t ReceiveBufferSize = 1000000;
    static constexpr uint32_t FirstBoundaryTimeout = 5000;
    static constexpr uint32_t RecoveryBoundaryTimeout = 10000;
    static constexpr uint32_t DataTimeout = 10000;

    // `connection` is borrowed and outlives the thread; `privacyMask` is the trimmed mask text.
    CmMulticastCameraReadThread(const std::string& groupAddress, uint16_t port, uint32_t streamId, bool streamIdGiven,
                                CmImageServerConnection* connection, const std::string& privacyMask);
    ~CmMulticastCameraReadThread() override;

    void Stop() override;

protected:
    bool ThreadFunction(uint64_t argument) override;

private:
    void Receive(CmMulticastFrameAssembler& assembler);
    // Until a packet with the marker bit: its sequence number; false when stopped.
    bool WaitForFrameBoundary(uint32_t timeout, uint16_t& sequenceNumber);

    CmImageServerConnection* m_connection;
    std::atomic<uint8_t> m_running{1};
    std::string m_privacyMask;
    uint16_t m_port;
    std::string m_groupAddress;
    uint32_t m_streamId;
    bool m_streamIdGiven;
    NmSocket::CmDatagramSocket m_socket;
    std::vector<NmSocket::SOCKET> m_handles;
    CmMulticastEventsOS m_events;
};
} // namespace NmImageServer
