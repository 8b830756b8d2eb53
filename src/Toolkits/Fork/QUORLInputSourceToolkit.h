#pragma once

#include "Primitives/Thread/Condition.h"
#include "Primitives/Thread/ConditionVariable.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/Mutex.h"
#include "Primitives/Thread/Thread.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Toolkits/Framework/Core/LiveSourceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitFactory.h"
#include "Toolkits/Fork/QUORLInputSink.h"
#include "Toolkits/Fork/QUORLMediaQueue.h"
#include "Toolkits/Fork/QUORLOutputSource.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <string>

namespace NmToolkit
{
class CmPropertySet;

// The shared middle of a fork ("source"/"quorl" without get_branch or get_sink): one inner live
// source read on a thread of its own, or in pipe mode the items fork sinks write, queued once
// for every branch. Branches read the queue at their own pace through shared views, so no media
// bytes are copied per branch. The first connecting branch connects the inner toolkit, the first
// live one starts its stream and the thread, the last ones stop and disconnect it; every end of
// the inner connection starts a new connection cycle, and branches of an older cycle get stream
// errors until they connect again. An error of the inner read waits for the first reader.
//
// Branches, sinks and the input thread use the input at the same time: the queue mutex guards
// the queue and its numbers, the live section serialises starts and stops, the connect mutex
// connects and disconnects.
class CmQUORLInputSourceToolkit : public ImQUORLInputSink, public ImQUORLOutputSource, private NmThread::CmThread
{
public:
    struct SmConfiguration
    {
        bool pipe = false;
        bool enforceTimestampMonotony = false;
        uint64_t maxQueueLength = 3;
        uint64_t gopBufferLimit = CmQUORLMediaQueue::GopBufferLimit;
        bool bufferCurrentGop = false;
        std::string innerToolkitConfiguration;
    };

    // Reads the configuration and, unless in pipe mode, creates the inner toolkit (not connected)
    // through `factory`, or through a factory of its own when given none. Configuration faults:
    // CmConfigurationError<0> with a detail; XML errors pass.
    CmQUORLInputSourceToolkit(const std::string& configuration, std::unique_ptr<ImToolkitFactory> factory);
    CmQUORLInputSourceToolkit(const CmQUORLInputSourceToolkit&) = delete;
    CmQUORLInputSourceToolkit& operator=(const CmQUORLInputSourceToolkit&) = delete;
    // Stops and joins the input thread, then gives the inner toolkit back to its factory.
    ~CmQUORLInputSourceToolkit() override;

    static SmConfiguration ReadConfiguration(const std::string& configuration);

    bool IsPipe() const override { return m_configuration.pipe; }
    // Queues a copy; with enforce_timestamp_monotony events are re-stamped to strictly
    // increasing times and every item advances the monotony clock.
    void PutData(ImData* data) override;

    // Wakes every waiting reader (those whose own break flag is clear wait on) and every caller
    // waiting to connect.
    void Break() override;
    ImToolkit* GetToolkit() override { return static_cast<ImQUORLOutputSource*>(this); }
    void Disconnect() override;
    bool HasInputToolkit() const override { return m_inner != nullptr; }
    bool IsConnected() const override { return m_connected.load(); }
    // Deadline: CmNotConnectedError<0>; break: CmBreakError<0>; inner errors pass.
    uint64_t Connect(const property_names_t& requested, property_names_t& supported, int64_t timeout,
                     const std::atomic<bool>* breakFlag) override;
    // An old cycle: CmStreamError<2>.
    void StartLiveStream(uint64_t cycle, bool includeGop, uint64_t& start, uint64_t& current,
                         stream_selection_t selection) override;
    void UpdateLiveStreamSelection(stream_selection_t selection) override;
    // A pending inner error once; an old cycle CmStreamError<0> (": Connection cycle difference");
    // the branch's break CmBreakError<0>. Items up to the preamble end carry "Live_Preamble".
    uint32_t GetLiveData(ImData*& data, int64_t timeout, uint64_t& position, uint64_t preambleEnd, bool skipToNewestGop,
                         uint64_t cycle, const std::atomic<bool>* breakFlag) override;
    // Without live branches: CmInvalidOperationError<0>.
    void StopLiveStream() override;
    void UpdateConfiguration(const configuration_list_t& settings, const std::set<std::string>& forwardKeys,
                             const std::set<std::string>& urgentKeys) override;

    // Copies the properties a fork hands on ("Sequence_Number", "Privacy_Mask", ...) that the
    // item has.
    static void CopyKnownProperties(const ImData& item, CmPropertySet& target);

    // Called around state changes; does nothing here.
    virtual void OnStateChange() {}

private:
    bool ThreadFunction(uint64_t argument) override;
    void ReadInnerLiveData();
    void SetPendingError(std::exception_ptr error);
    void ResetInnerConnection(std::exception_ptr error);
    void ApplyPendingConfigurationUpdates();
    void StopThread();
    bool WaitForConnectLock(int64_t deadline, const std::atomic<bool>* breakFlag);

    SmConfiguration m_configuration;
    std::atomic<bool> m_connected{false};
    std::atomic<uint64_t> m_connectionCycle{1};
    std::atomic<bool> m_innerLive{false};
    uint64_t m_connectedBranches = 0;
    uint64_t m_liveBranches = 0;
    std::unique_ptr<ImToolkitFactory> m_factory;
    ImLiveSourceToolkit* m_inner = nullptr;
    ImToolkit* m_innerToolkit = nullptr; // the same object, as the factory made it
    NmTimeStamp::CmTimeStamp m_lastTimeStamp = NmTimeStamp::CmTimeStamp::FromTicks(0);
    std::atomic<bool> m_stopRequested{false};
    // Set with the stop request, so a pipe's idle thread ends without waiting out its pause.
    NmThread::CmCondition m_stopEvent{false, false};
    CmQUORLMediaQueue m_queue;
    NmThread::CmMutex m_queueMutex;
    NmThread::CmConditionVariable m_dataCondition;
    property_names_t m_supportedNames;
    std::exception_ptr m_pendingError;
    NmThread::CmCriticalSection m_pendingErrorSection;
    std::map<std::string, std::string> m_pendingUpdates;
    NmThread::CmCriticalSection m_pendingUpdateSection;
    NmThread::CmCriticalSection m_liveSection;
    NmThread::CmMutex m_connectMutex;
    NmThread::CmMutex m_connectWaitMutex;
    NmThread::CmConditionVariable m_connectCondition;
};
} // namespace NmToolkit
