#pragma once

#include "Primitives/Thread/CriticalSection.h"
#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/MediaData/MediaDataFactory.h"
#include "Toolkits/ImageServer/Communication/ImageServerDatabaseConnection.h"
#include "Toolkits/ImageServer/Communication/MediaResponse.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerSourceToolkitSettings.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace NmToolkit
{
class CmImageServerPropertySet;
class CmImageServerStateSignalling;
class CmSlimImageServerPropertySet;
class ImImageServerDatabaseConnectionFactory;

// The source toolkit of provider "is": one device of an image server, reached over TCP (TLS for
// an https server URI) or received over UDP multicast RTP. Construction only reads the
// configuration; every connect makes a fresh connection and a fresh signalling object, and the
// caller waits on the signalling while the connection's threads report to it.
//
// The toolkit lock serialises Connect, Break and GetLiveData; Connect and GetLiveData leave it
// while they wait, so Break (or Disconnect) from another thread can end the wait. The other
// operations come from the driving thread.
class CmImageServerSourceToolkit : public ImPlaybackSourceToolkit, public ImLiveSourceToolkit
{
public:
    // Configuration errors are toolkit errors and reach the caller; nothing connects.
    explicit CmImageServerSourceToolkit(const std::string& configuration);
    // With the connections made by `factory`, which outlives the toolkit.
    CmImageServerSourceToolkit(const std::string& configuration, ImImageServerDatabaseConnectionFactory& factory);
    CmImageServerSourceToolkit(const CmImageServerSourceToolkit&) = delete;
    CmImageServerSourceToolkit& operator=(const CmImageServerSourceToolkit&) = delete;
    // Detaches the signalling first, which tears a running connection down; does not disconnect.
    ~CmImageServerSourceToolkit() override;

    // Reads /toolkit/config into `settings`; every failure is a toolkit error.
    static void ReadConfiguration(const std::string& configuration, SmImageServerSourceToolkitSettings& settings);
    static void ApplyServerUri(const std::string& uri, SmImageServerSourceToolkitSettings& settings);

    void Break() override;
    // Records which of the six image-server property names are asked for, then connects.
    void Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout) override;
    // A negative time-out waits without limit.
    void Connect(int64_t timeout) override;
    void Disconnect() override;
    void UpdateConfiguration(const configuration_list_t& settings) override;
    void UpdateConfiguration(const std::string& name, const std::string& value) override;

    // Playback: every move sends one request and waits at most 30 seconds for the record that
    // answers it; the cursor is the last record accepted.
    void UpdatePlaybackStreamSelection(stream_selection_t selection) override;
    move_status_t MoveFirst() override;
    move_status_t MoveLast() override;
    move_status_t MoveNext() override;
    move_status_t MovePrevious() override;
    move_status_t MoveNextSequence() override;
    move_status_t MovePreviousSequence() override;
    move_status_t MoveTo(int64_t time, search_criteria_t criteria) override;
    get_data_status_t GetData(ImData*& data) override;
    void StartLiveStream(stream_selection_t selection) override;
    void UpdateLiveStreamSelection(stream_selection_t selection) override;
    void StopLiveStream() override;
    bool GetLiveData(ImData*& data, int64_t timeout) override;

    // A run-time update: the connection token, the compression rate or a video-stream attribute.
    void HandleChangedAttribute(const std::string& name, const std::string& value);

    // The properties of a media response as the last Connect asked for them, for the item and
    // for each of its packets; the caller owns the new sets.
    std::unique_ptr<CmImageServerPropertySet> CreatePropertySet(const NmImageServer::CmMediaResponse& response) const;
    void CreatePacketPropertySets(const NmImageServer::CmMediaResponse& response,
                                  std::vector<std::unique_ptr<CmSlimImageServerPropertySet>>& sets) const;

    const SmImageServerSourceToolkitSettings& GetSettings() const { return m_settings; }
    uint32_t GetConnectionPropertyFlags() const { return m_connectionPropertyFlags; }
    uint32_t GetDeliveredPropertyFlags() const { return m_deliveredPropertyFlags; }

private:
    // Steps of Connect under the toolkit lock: a fresh connection and signalling, the connect
    // parameters by authorization method, then multicast or the TCP connect. True when
    // connected without waiting.
    bool StartConnect();
    NmImageServer::SmConnectParameters AuthorizedConnectParameters() const;
    // The device description a multicast connection reads its camera id from.
    std::string MulticastDeviceXml() const;
    bool IsMulticast() const;

    // The live item of a response taken from the live queue; null for a kind that is not one.
    ImData* CreateLiveData(std::unique_ptr<NmImageServer::CmResponseBase> response);

    // Playback steps.
    void CheckPlayback(const char* operation) const;
    void ResetPlaybackPosition();
    std::unique_ptr<NmImageServer::CmMediaResponse> WaitForMoveResult();
    // Sends a move's request (false: not sent) once older answers are gone.
    bool SendMoveRequest(const std::function<bool()>& request);
    // A simple move: the request (false: not sent), then the answer. A first or last move finds
    // no record when all three times are 0, the others when the cursor's record comes back.
    move_status_t Move(const std::function<bool()>& request, const char* notSentDetail, const char* emptyPacketDetail,
                       bool firstOrLast);
    void Accept(std::unique_ptr<NmImageServer::CmMediaResponse> response, const char* emptyPacketDetail);
    std::unique_ptr<NmImageServer::CmMediaResponse> GoToAndWait(int64_t time, const char* notSentDetail);
    void MoveToCurrentPosition();
    // The last moment the record covers, in milliseconds since 1970; 0 when unknown.
    int64_t GetResponseEndTime(const NmImageServer::CmMediaResponse& response) const;
    std::unique_ptr<ImData> CreatePlaybackData(const NmImageServer::CmMediaResponse& response);

    NmThread::CmCriticalSection m_lock;
    // Atomic because Disconnect, which takes no lock, may come from another thread while a
    // GetLiveData waits.
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_connecting{false};
    std::atomic<bool> m_breakRequested{false};
    std::atomic<bool> m_live{false};
    SmImageServerSourceToolkitSettings m_settings;
    ImImageServerDatabaseConnectionFactory* m_connectionFactory;
    std::unique_ptr<NmImageServer::CmImageServerDatabaseConnection> m_connection;
    std::unique_ptr<CmImageServerStateSignalling> m_signalling;
    std::unique_ptr<NmImageServer::CmMediaResponse> m_currentResponse;
    std::unique_ptr<ImData> m_currentData;
    bool m_dataBuilt = false;
    uint32_t m_connectionPropertyFlags = 0;
    uint32_t m_deliveredPropertyFlags = 0;
    CmMediaDataFactory m_mediaDataFactory;
    stream_selection_t m_streamSelection;
};
} // namespace NmToolkit
