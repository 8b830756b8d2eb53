#pragma once

#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"
#include "Toolkits/Fork/QUORLOutputSource.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <set>
#include <string>

namespace NmToolkit
{
// A fork branch ("source"/"quorl" with get_branch): the live source one consumer of a fork reads.
// It reaches a fork input through its nested toolkit, a composite whose contained toolkit is the
// input (a private input, or a dictionary reference to a shared one), and reads the input's queue
// with its own cycle, position and preamble end. One caller thread drives a branch; Break may come
// from any thread.
class CmQUORLOutputSourceToolkit : public ImLiveSourceToolkit
{
public:
    struct SmConfiguration
    {
        bool includeBufferedGop = false;
        bool onOverflowSkipToMostRecentGop = false;
        std::set<std::string> forwardKeys;
        std::set<std::string> urgentKeys;
        std::string innerToolkitConfiguration;
    };

    // Builds the nested toolkit through `factory`, or a factory of its own when given none.
    // Configuration faults: CmConfigurationError<0> with a detail (the nested toolkit given
    // back); XML errors pass.
    CmQUORLOutputSourceToolkit(const std::string& configuration, std::unique_ptr<ImToolkitFactory> factory);
    CmQUORLOutputSourceToolkit(const CmQUORLOutputSourceToolkit&) = delete;
    CmQUORLOutputSourceToolkit& operator=(const CmQUORLOutputSourceToolkit&) = delete;
    ~CmQUORLOutputSourceToolkit() override;

    static SmConfiguration ReadConfiguration(const std::string& configuration);

    void Break() override;
    // "Live_Preamble" is never asked of the input; it is supported when the branch buffers a GOP.
    void Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout) override;
    void Connect(int64_t timeout) override;
    void Disconnect() override;
    // Only pairs of the forward keys reach the input.
    void UpdateConfiguration(const configuration_list_t& settings) override;
    void UpdateConfiguration(const std::string& name, const std::string& value) override;

    void StartLiveStream(stream_selection_t selection) override;
    void UpdateLiveStreamSelection(stream_selection_t selection) override;
    void StopLiveStream() override;
    bool GetLiveData(ImData*& data, int64_t timeout) override;

private:
    SmConfiguration m_configuration;
    bool m_connected = false;
    uint64_t m_connectionCycle = 0;
    std::atomic<bool> m_break{false};
    bool m_live = false;
    uint64_t m_readPosition = 0;
    uint64_t m_preambleEnd = 0;
    std::unique_ptr<ImToolkitFactory> m_factory;
    ImCompositeToolkit* m_nested = nullptr;
    ImQUORLOutputSource* m_input = nullptr;
};
} // namespace NmToolkit
