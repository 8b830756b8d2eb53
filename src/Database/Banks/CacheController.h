#pragma once

#include "Primitives/File/Directory.h"
#include "Primitives/Thread/CriticalSection.h"

#include <atomic>
#include <functional>

namespace NmDatabase
{
class ILogger;

// Tracks whether a bank's "cache.xml" still describes the bank. A bank whose cache is out of
// date has no cache file once Invalidate deleted it, so a start after a crash never trusts a
// stale one.
class ICacheController
{
public:
    // Returns the previous value.
    virtual bool SetInvalid(bool invalid) = 0;
    virtual bool IsInvalid() = 0;
    // Runs the writer when the cache is out of date or its file is missing, and the bank is
    // writable; the cache counts as current afterwards whatever happened. The writer's
    // NmError::CmError is swallowed: the next load finds no file or an unreadable one.
    virtual void WriteCacheIfNeeded(bool writable, const std::function<void()>& writer) = 0;
    // Marks the cache out of date, deleting "cache.xml" when asked. A deletion that failed is
    // logged, the file emptied in its place, and tried again by every later call until it
    // succeeds.
    virtual void Invalidate(bool deleteFile) = 0;
    virtual ~ICacheController() = default;
};

class CacheController : public ICacheController
{
public:
    static constexpr const char* CacheFileName = "cache.xml";

    // The logger, when given, is not owned and outlives the controller.
    explicit CacheController(NmFile::CmDirectory bankDirectory, ILogger* logger = nullptr);

    bool SetInvalid(bool invalid) override;
    bool IsInvalid() override;
    void WriteCacheIfNeeded(bool writable, const std::function<void()>& writer) override;
    void Invalidate(bool deleteFile) override;

private:
    // The deletion and then the directory sync, so that no later change is acknowledged while
    // the old file could come back after a power loss. False when either failed.
    bool DeleteCacheFile();
    // After a failed deletion: an empty file is refused by the loader, which then reads the
    // bank's tables elsewhere, so a start before the deletion succeeds never trusts the stale
    // contents. Always false: the deletion stays pending.
    bool EmptyCacheFile();

    NmThread::CmCriticalSection m_lock;
    NmFile::CmDirectory m_bankDirectory;
    std::atomic<bool> m_invalid{false};
    // Set while a requested deletion has not succeeded yet; read outside the lock first.
    std::atomic<bool> m_deletePending{false};
    ILogger* m_logger;
};
} // namespace NmDatabase
