#pragma once

#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/PlaybackSourceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

// For tests: a source with both faces over one connection and no data, as the image-server and
// processing-chain toolkits have both faces. Not connected, its reads and moves fail as the
// interfaces say; connected, they find nothing.
namespace NmToolkit
{
class CmTestSourceToolkit : public ImLiveSourceToolkit, public ImPlaybackSourceToolkit
{
public:
    void Break() override {}
    void Connect(const property_names_t&, property_names_t&, int64_t timeout) override { Connect(timeout); }
    void Connect(int64_t) override { m_connected = true; }
    void Disconnect() override { m_connected = false; }
    void UpdateConfiguration(const configuration_list_t&) override {}
    void UpdateConfiguration(const std::string&, const std::string&) override {}
    void StartLiveStream(stream_selection_t) override {}
    void UpdateLiveStreamSelection(stream_selection_t) override {}
    void StopLiveStream() override {}
    bool GetLiveData(ImData*& data, int64_t) override
    {
        CheckConnected();
        data = nullptr;
        return false;
    }
    void UpdatePlaybackStreamSelection(stream_selection_t) override {}
    move_status_t MoveFirst() override
    {
        CheckConnected();
        return move_status_no_data;
    }
    move_status_t MoveLast() override { return MoveFirst(); }
    move_status_t MoveNext() override { return MoveFirst(); }
    move_status_t MovePrevious() override { return MoveFirst(); }
    move_status_t MoveNextSequence() override { return MoveFirst(); }
    move_status_t MovePreviousSequence() override { return MoveFirst(); }
    move_status_t MoveTo(int64_t, search_criteria_t) override { return MoveFirst(); }
    get_data_status_t GetData(ImData*& data) override
    {
        CheckConnected();
        data = nullptr;
        return get_data_status_no_data;
    }

private:
    void CheckConnected() const
    {
        if (!m_connected)
            throw CmNotConnectedError<1>();
    }

    bool m_connected = false;
};
} // namespace NmToolkit
