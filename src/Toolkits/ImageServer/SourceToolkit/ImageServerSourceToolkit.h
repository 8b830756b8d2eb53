#pragma once

#include "Primitives/Thread/CriticalSection.h"
#include "Toolkits/Framework/LiveSourceToolkit.h"
#include "Toolkits/Framework/PlaybackSourceToolkit.h"
#include "Toolkits/ImageServer/Communication/ImageServerDatabaseConnection.h"
#include "Toolkits/ImageServer/Communication/MediaResponse.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerSourceToolkitSettings.h"

#include <cstdint>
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
// The toolkit lock serialises Connect and Break; Connect leaves it while it waits, so Break
// from another thread can end the wait. The other operations come from the driving thread.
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

    // The live and playback faces are not offered yet: each throws CmNotSupportedError<0>
    // naming the operation.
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

    NmThread::CmCriticalSection m_lock;
    bool m_connected = false;
    bool m_connecting = false;
    bool m_breakRequested = false;
    bool m_live = false;
    SmImageServerSourceToolkitSettings m_settings;
    ImImageServerDatabaseConnectionFactory* m_connectionFactory;
    std::unique_ptr<NmImageServer::CmImageServerDatabaseConnection> m_connection;
    std::unique_ptr<CmImageServerStateSignalling> m_signalling;
    std::unique_ptr<NmImageServer::CmMediaResponse> m_currentResponse;
    std::unique_ptr<ImData> m_currentData;
    bool m_dataBuilt = false;
    uint32_t m_connectionPropertyFlags = 0;
    uint32_t m_deliveredPropertyFlags = 0;
    stream_selection_t m_streamSelection;
};
} // namespace NmToolkit
