#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// The file calls' side of the power-loss recording (CmFileFaults::RecordPowerLoss). Each call
// with a path under the recorded root first asks Admit, and after a change that went ahead
// tells the journal what it did. While nothing records, IsRecording is one atomic load.
namespace NmPlatform::NmPowerLossJournal
{
extern std::atomic<bool> g_recording;

inline bool IsRecording()
{
    return g_recording.load(std::memory_order_acquire);
}

extern std::atomic<bool> g_skippingSyncs;

// Whether a sync of `path` is to leave the disk alone (CmFileFaults::SkipDiskSyncs); one atomic
// load while no root is set.
bool SkipsDiskSyncUnder(const std::string& path);
inline bool SkipsDiskSync(const std::string& path)
{
    return g_skippingSyncs.load(std::memory_order_acquire) && SkipsDiskSyncUnder(path);
}

// Whether a change of `path` (or of `other`, a rename's second name) may go ahead: false, with
// the last error set, once the crash point is reached. Changes outside the root always may.
bool Admit(const std::string& path, const std::string& other = std::string());
// Whether a sync may go ahead: after the crash nothing under the root runs.
bool AdmitSync(const std::string& path);
bool IsUnderRoot(const std::string& path);

void Created(const std::string& path);
void Wrote(const std::string& path, uint64_t offset, const void* data, uint64_t size);
void Resized(const std::string& path, uint64_t size);
void Moved(const std::string& from, const std::string& to);
void Deleted(const std::string& path);
void MadeDirectory(const std::string& path);
void RemovedDirectory(const std::string& path);
void SyncedFile(const std::string& path);
void SyncedDirectory(const std::string& path);

void EndRecording();
} // namespace NmPlatform::NmPowerLossJournal
