#pragma once

#include "Toolkits/Framework/Core/CompositeToolkit.h"
#include "Toolkits/Framework/Core/ToolkitTypes.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <string>

namespace NmToolkit
{
// The reading face of a fork input, used by fork branches. Each branch keeps its own connection
// cycle, read position, preamble end and break flag and passes them in; the input keeps the
// queue they all read. The break flag is the branch's own and is read inside the input's waits,
// which may run while another thread sets it.
class ImQUORLOutputSource : public ImCompositeToolkit
{
public:
    // A branch leaves; the last one disconnects the inner toolkit.
    virtual void Disconnect() = 0;
    virtual bool HasInputToolkit() const = 0;
    virtual bool IsPipe() const = 0;
    // Whether the inner toolkit is connected.
    virtual bool IsConnected() const = 0;
    // A branch joins within `timeout` milliseconds (-1: no limit); returns the connection cycle
    // it must present to start and read.
    virtual uint64_t Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout,
                             const std::atomic<bool>* breakFlag) = 0;
    // Sets where the branch starts reading (`start`) and the newest item it counts as preamble
    // (`current`).
    virtual void StartLiveStream(uint64_t cycle, bool includeGop, uint64_t& start, uint64_t& current,
                                 stream_selection_t selection) = 0;
    virtual void UpdateLiveStreamSelection(stream_selection_t selection) = 0;
    // 0 with the item after `position` handed to the caller (and `position` moved to it), 1 when
    // none came within `timeout` milliseconds (negative: no limit).
    virtual uint32_t GetLiveData(ImData*& data, int64_t timeout, uint64_t& position, uint64_t preambleEnd,
                                 bool skipToNewestGop, uint64_t cycle, const std::atomic<bool>* breakFlag) = 0;
    virtual void StopLiveStream() = 0;
    // Keeps the pairs whose key is a forward key for the inner toolkit's next call; an urgent key
    // among them interrupts the inner read at once.
    virtual void UpdateConfiguration(const configuration_list_t& settings, const std::set<std::string>& forwardKeys,
                                     const std::set<std::string>& urgentKeys) = 0;
};
} // namespace NmToolkit
