#pragma once

#include "Database/ExportDatabase/ExportDatabase.h"
#include "Database/ExportDatabase/ExportEstimationHelper.h"
#include "Database/Records/Record.h"
#include "Database/ExportDatabase/RecordedSignatureHelper.h"
#include "Primitives/Thread/CriticalSection.h"
#include "Toolkits/Framework/Core/ExportToolkit.h"
#include "Toolkits/Storage/Export/ExportSequences.h"
#include "Toolkits/Storage/Export/StorageExportConfiguration.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace NmToolkit
{
class CmExportPropertySet;
class CmToolkitFactory;
class ImMediaData;
class ImPlaybackSourceToolkit;

// "export"/"qvts": copies the recorded media of a span from a nested playback source into a new
// table of the media database, record by record, with its recording sequences, motion intervals
// and, when asked, signatures and encryption; the caller gets a storage source configuration
// that reads the table back. Export and Estimate run on the caller's thread; Stop,
// StopEstimation, GetProgress and UpdateConfiguration come from others meanwhile.
class CmQVTStorageExportToolkit : public ImExportToolkit
{
public:
    // Stores the configuration; nothing is read before the first Export or Estimate.
    explicit CmQVTStorageExportToolkit(std::string configuration);
    // Writes through `database` instead of a database of its own (null: its own, made at the first
    // Export).
    CmQVTStorageExportToolkit(std::string configuration,
                              std::shared_ptr<NmDatabase::ExportDatabase::IExportDatabase> database);
    ~CmQVTStorageExportToolkit() override;
    CmQVTStorageExportToolkit(const CmQVTStorageExportToolkit&) = delete;
    CmQVTStorageExportToolkit& operator=(const CmQVTStorageExportToolkit&) = delete;

    void Break() override {}
    // 0 exported, 1 the span held no data, 2 stopped, 3 exported although a recorded signature
    // failed its check. On 2 neither argument is touched.
    export_status_t Export(ImExportData*& result, std::string* configuration) override;
    // true keeps what was written, false discards the table (and the bank, when the export made
    // it). A Stop before the first record ends the next export before it writes anything.
    void Stop(bool keep) override;
    // 0 estimated, 2 stopped by StopEstimation.
    export_status_t Estimate(uint64_t* estimate) override;
    void StopEstimation() override;
    int64_t GetProgress(std::string* text) override;
    // Both replace the pending configuration, which reaches the nested source before its next
    // record.
    void UpdateConfiguration(const configuration_list_t& settings) override;
    void UpdateConfiguration(const std::string& name, const std::string& value) override;
    // The sampling estimate: the first 10 s of every 30 s of the span, scaled up to the span.
    virtual export_status_t EstimateSize(
        uint64_t& estimate, const std::shared_ptr<NmDatabase::ExportDatabase::IExportEstimationHelper>& helper);

private:
    void EnsureConfiguration();
    // A source made and connected, or a toolkit error.
    void CreateSource(const std::string& configuration);
    void ConnectSource();
    void CreateExportTable();
    // The item at the source's cursor, fetched again when stale; the unconverted item that the
    // signatures cover stands in for a converted one.
    ImData& GetCurrentData();
    static bool IsExportAllowed(const ImData& item);
    void ApplyPendingConfiguration();
    void WriteCurrentData();
    void UpdateSequences(const ImData& item);
    // The record of `item` in m_record, one sub-record per element of a media data vector
    // (`elements`, null for any other item); its buffer serves one item after the other.
    NmDatabase::CmRecord& CreateRecordFromData(const ImData& item, const std::vector<ImMediaData*>* elements);
    void CopySignatures(const ImData& item, const NmDatabase::CmRecord& record);
    void SetExportFlag(const char* name);
    // Steps from connecting the source to closing the table.
    export_status_t RunExport();
    void CleanUpAfterFailure();
    void CleanUpEstimation();
    void ReleaseSource();
    void ResetExportState();
    void SetProgress(int64_t progress);
    // The bytes of the items from the cursor to the window's end; `exhausted` when the source
    // has nothing after them.
    uint64_t SampleSizes(int64_t windowEnd, int64_t spanEnd,
                         NmDatabase::ExportDatabase::IExportEstimationHelper& helper, const std::string& tableKey,
                         uint32_t algorithm, bool& exhausted);
    bool IsEstimating() const { return m_estimationState.load() == 1; }

    std::string m_configurationText;
    SmExportConfiguration m_configuration;
    bool m_configurationRead = false;
    // 0 idle, 1 exporting, 2 stopped keeping the table, 3 stopped discarding it.
    uint32_t m_state = 0;
    NmThread::CmCriticalSection m_stateLock;
    // 0 idle, 1 estimating, 2 cancelled.
    std::atomic<uint32_t> m_estimationState{0};
    NmThread::CmCriticalSection m_progressLock;
    int64_t m_progress = 0;
    // Made at the first Export unless given; the sequences write through it and keep the last
    // sequence number from one export to the next.
    std::shared_ptr<NmDatabase::ExportDatabase::IExportDatabase> m_exportDatabase;
    std::optional<CmExportSequences> m_sequences;
    std::unique_ptr<CmToolkitFactory> m_toolkitFactory;
    ImPlaybackSourceToolkit* m_source = nullptr;
    configuration_list_t m_pendingConfiguration;
    bool m_configurationPending = false;
    NmThread::CmCriticalSection m_updateLock;
    std::unique_ptr<CmExportPropertySet> m_exportProperties;
    std::unique_ptr<ImData> m_currentData;
    bool m_dataStale = true;
    std::optional<NmDatabase::CmRecord> m_record;
    std::vector<NmDatabase::SmRecordDescription> m_descriptions;
};
} // namespace NmToolkit
