#pragma once

#include "Toolkits/Framework/LiveSourceToolkit.h"
#include "Toolkits/Framework/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/ServiceToolkit.h"

#include <memory>
#include <string>

// Toolkits of the test copy of the library only, so that its callers can see a toolkit built, a
// construction fail in each way, and a toolkit nested through the library's own factory. Their
// configuration may hold, in /toolkit/config:
//   <fail>toolkit | primitive | xml | memory | other</fail>   the constructor throws that kind
//   <nested><![CDATA[<toolkit .../>]]></nested>              a toolkit built and kept inside
namespace NmTestProviders
{
class CmProbe
{
public:
    explicit CmProbe(const std::string& configuration);
    CmProbe(const CmProbe&) = delete;
    CmProbe& operator=(const CmProbe&) = delete;
    ~CmProbe();

    const std::string& GetConfiguration() const { return m_configuration; }
    // The probes alive in this library.
    static int LiveCount();

private:
    std::string m_configuration;
    NmToolkit::ImToolkit* m_nested = nullptr;
};

// "source"/"probe": both source faces over one connection flag.
class CmProbeSourceToolkit : public NmToolkit::ImLiveSourceToolkit, public NmToolkit::ImPlaybackSourceToolkit
{
public:
    explicit CmProbeSourceToolkit(const std::string& configuration);

    void Break() override {}
    void Connect(const NmToolkit::property_names_t& requested, NmToolkit::property_names_t& delivered,
                 int64_t timeout) override;
    void Connect(int64_t timeout) override;
    void Disconnect() override { m_connected = false; }
    void UpdateConfiguration(const NmToolkit::configuration_list_t&) override {}
    void UpdateConfiguration(const std::string&, const std::string&) override {}
    void StartLiveStream(NmToolkit::stream_selection_t) override {}
    void UpdateLiveStreamSelection(NmToolkit::stream_selection_t) override {}
    void StopLiveStream() override {}
    bool GetLiveData(NmToolkit::ImData*& data, int64_t timeout) override;
    void UpdatePlaybackStreamSelection(NmToolkit::stream_selection_t) override {}
    move_status_t MoveFirst() override;
    move_status_t MoveLast() override { return MoveFirst(); }
    move_status_t MoveNext() override { return MoveFirst(); }
    move_status_t MovePrevious() override { return MoveFirst(); }
    move_status_t MoveNextSequence() override { return MoveFirst(); }
    move_status_t MovePreviousSequence() override { return MoveFirst(); }
    move_status_t MoveTo(int64_t, search_criteria_t) override { return MoveFirst(); }
    get_data_status_t GetData(NmToolkit::ImData*& data) override;

private:
    CmProbe m_probe;
    bool m_connected = false;
};

// "generic"/"probe": answers "configuration" with its own configuration text and "live" with
// the number of probes alive.
class CmProbeServiceToolkit : public NmToolkit::ImServiceToolkit
{
public:
    explicit CmProbeServiceToolkit(const std::string& configuration);

    void Break() override {}
    void ProcessRequest(const std::string& request, std::string& response) override;

private:
    CmProbe m_probe;
};
} // namespace NmTestProviders
