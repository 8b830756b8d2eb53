#pragma once

#include "Database/Tasks/ArchiveTaskManager.h"
#include "Database/ColumnStore/RepairQueue.h"
#include "Database/Core/Chunk.h"
#include "Database/Core/Event.h"
#include "Database/Protocol/Response.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

// The responses that carry one of the database's own records: an event, a dump chunk, the
// archive progress and the repair state.
namespace NmDatabase
{
// Type 13: the event's time, id (its type), severity (its code) and six texts, sent as their six
// lengths and one prefixed text.
class CmResponseEvent : public CmResponse
{
public:
    // A receiver's bound on the six texts together.
    static constexpr uint64_t MaximumText = 16777216;

    CmResponseEvent();
    explicit CmResponseEvent(const SmEvent& event);
    bool SendResponse(ImBlockingOutputStream& output) override;
    bool ReceiveResponse(ImBlockingInputStream& input) override;

    // The event again; texts the lengths do not cover stay empty. A time out of range:
    // NmTimeStamp::CmTimeError.
    SmEvent GetEvent() const;

private:
    std::array<uint8_t, 40> m_fixed{};
    std::string m_text;
};

// Type 14: one table-dump chunk, owned by the response (none: a count of 0).
class CmResponseChunk : public CmResponse
{
public:
    static constexpr uint64_t MaximumChunk = 1073741824;

    explicit CmResponseChunk(std::unique_ptr<CmChunk> chunk = nullptr);
    bool SendResponse(ImBlockingOutputStream& output) override;
    bool ReceiveResponse(ImBlockingInputStream& input) override;

    CmChunk* GetChunk() const { return m_chunk.get(); }
    std::unique_ptr<CmChunk> TakeChunk() { return std::move(m_chunk); }

private:
    std::unique_ptr<CmChunk> m_chunk;
};

// Type 26: the archive progress entries, field by field. Its errors are not wrapped.
class CmResponseArchiveProgressInfo : public CmResponse
{
public:
    // A receiver's bounds on entries, on the points of one entry and on one text.
    static constexpr uint64_t MaximumEntries = 65536;
    static constexpr uint64_t MaximumText = 16777216;

    explicit CmResponseArchiveProgressInfo(std::list<SmArchiveProgressInfo> progress = {});
    bool SendResponse(ImBlockingOutputStream& output) override;
    bool ReceiveResponse(ImBlockingInputStream& input) override;

    const std::list<SmArchiveProgressInfo>& GetProgress() const { return m_progress; }

private:
    std::list<SmArchiveProgressInfo> m_progress;
};

// Type 27: the repair state, field by field. Its errors are not wrapped.
class CmResponseRepairInfo : public CmResponse
{
public:
    explicit CmResponseRepairInfo(const SmRepairProgress& repair = {});
    bool SendResponse(ImBlockingOutputStream& output) override;
    bool ReceiveResponse(ImBlockingInputStream& input) override;

    const SmRepairProgress& GetRepair() const { return m_repair; }

private:
    SmRepairProgress m_repair;
};
} // namespace NmDatabase
