/*
 * Turns events, chunks, archive progress and repair state into responses and back. Events and
 * chunks use a fixed block followed by variable bytes and wrap stream failures in a response error
 * of their own, whereas progress and repair go value by value and let failures through as they
 * were raised. The receive methods read only the body, so the header must have been consumed
 * before. Announced counts and text lengths are checked against a limit before the data behind
 * them is read.
 */
#include "Database/Protocol/DatabaseResponses.h"

#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/ResponseError.h"
#include "Database/Protocol/WireTime.h"

#include "Primitives/Common/Location.h"

#include <cstring>

namespace NmDatabase
{
namespace
{
// A prefixed text whose count is bounded before any of it is read.
void ReadBoundedString(ImBlockingInputStream& input, std::string& text, uint64_t limit, const char* what)
{
    const uint32_t size = input.ReadUInt32();
    CheckResponseLimit(size, limit, what);
    input.ReadString(text, size);
}
} // namespace

CmResponseEvent::CmResponseEvent()
    : CmResponse(13)
{
}

CmResponseEvent::CmResponseEvent(const SmEvent& event)
    : CmResponseEvent()
{
    StoreNet64(&m_fixed[0], TimeStampToWire(event.m_time));
    StoreNet32(&m_fixed[8], event.m_eventId);
    StoreNet32(&m_fixed[12], event.m_severity);
    // This order fixes which length slot belongs to which text, and GetEvent hands the pieces to
    // the event's constructor in the same order.
    const std::string* texts[] = {&event.m_text,     &event.m_path,     &event.m_names[0],
                                  &event.m_names[1], &event.m_names[2], &event.m_names[3]};
    for (size_t i = 0; i < 6; ++i)
    {
        // The six texts travel as one joined string, with their lengths in the block from offset
        // 16 to 39. The texts "abc" and "de" become "abcde" with lengths 3 and 2.
        StoreNet32(&m_fixed[16 + 4 * i], static_cast<uint32_t>(texts[i]->size()));
        m_text += *texts[i];
    }
}

bool CmResponseEvent::SendResponse(ImBlockingOutputStream& output)
{
    try
    {
        CmResponse::SendResponse(output);
        output.WriteBytes(m_fixed.data(), m_fixed.size());
        output.WriteString(m_text);
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, "Error sending event response!", CmResponseError::SendKind, error);
    }
}

bool CmResponseEvent::ReceiveResponse(ImBlockingInputStream& input)
{
    try
    {
        // The lengths inside the block are not compared with the text here; GetEvent copes with
        // any mismatch.
        input.ReadBytes(m_fixed.data(), m_fixed.size());
        ReadBoundedString(input, m_text, MaximumText, " characters are allowed in event responses!");
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, "Error receiving event response!", CmResponseError::ReceiveKind, error);
    }
}

// Cuts the joined text apart again by the stored lengths. It can throw on a received response,
// because the time stamp is converted only here and one outside the valid range raises a time
// error.
SmEvent CmResponseEvent::GetEvent() const
{
    std::array<std::string, 6> texts;
    size_t at = 0;
    for (size_t i = 0; i < 6; ++i)
    {
        const size_t length = LoadNet32(&m_fixed[16 + 4 * i]);
        // The lengths come from the peer, and substr throws when its start lies past the end. With
        // five characters and lengths 4, 10 and 1, the first text gets four characters, the second
        // the one that is left, and the third stays empty.
        if (at < m_text.size())
            texts[i] = m_text.substr(at, length);
        at += length;
    }
    SmEvent event(LoadNet32(&m_fixed[8]), LoadNet32(&m_fixed[12]), texts[0], texts[1], texts[2], texts[3], texts[4],
                  texts[5]);
    // Set separately because the constructor call above passes no time.
    event.m_time = TimeStampFromWire(LoadNet64(&m_fixed[0]));
    return event;
}

CmResponseChunk::CmResponseChunk(std::unique_ptr<CmChunk> chunk)
    : CmResponse(14)
    , m_chunk(std::move(chunk))
{
}

bool CmResponseChunk::SendResponse(ImBlockingOutputStream& output)
{
    try
    {
        CmResponse::SendResponse(output);
        // Only the first four bytes carry the size; the other four are sent as zeros and ignored
        // by the receiver.
        uint8_t fixed[8] = {};
        // A missing chunk is sent like an empty one, so the receiver ends up with a chunk of size
        // 0 and not with null.
        const uint64_t size = m_chunk ? m_chunk->GetSize() : 0;
        StoreNet32(fixed, static_cast<uint32_t>(size));
        output.WriteBytes(fixed, sizeof fixed);
        if (size != 0)
            output.WriteBytes(m_chunk->GetBuffer(), size);
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, "Error sending chunk response!", CmResponseError::SendKind, error);
    }
}

bool CmResponseChunk::ReceiveResponse(ImBlockingInputStream& input)
{
    try
    {
        // Dropped first, so that a failed receive leaves null and not the chunk of an earlier
        // response.
        m_chunk.reset();
        uint8_t fixed[8];
        input.ReadBytes(fixed, sizeof fixed);
        const uint32_t size = LoadNet32(fixed);
        CheckResponseLimit(size, MaximumChunk, " bytes are allowed in a chunk response!");
        // The bytes arrive before the chunk is made, so an announced size costs nothing unsent.
        std::string bytes;
        input.ReadString(bytes, size);
        auto chunk = std::make_unique<CmChunk>(size);
        if (size != 0)
            std::memcpy(chunk->GetBuffer(), bytes.data(), size);
        chunk->SetSize(size);
        // Stored only once it is completely filled.
        m_chunk = std::move(chunk);
        return true;
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, "Error receiving chunk response!", CmResponseError::ReceiveKind, error);
    }
}

CmResponseArchiveProgressInfo::CmResponseArchiveProgressInfo(std::list<SmArchiveProgressInfo> progress)
    : CmResponse(26)
    , m_progress(std::move(progress))
{
}

bool CmResponseArchiveProgressInfo::SendResponse(ImBlockingOutputStream& output)
{
    CmResponse::SendResponse(output);
    output.WriteUInt64(m_progress.size());
    for (const auto& entry : m_progress)
    {
        output.WriteString(entry.m_sourceBankPath);
        output.WriteString(entry.m_sourceBankText);
        output.WriteString(entry.m_destinationBankPath);
        output.WriteString(entry.m_destinationBankText);
        // The count goes ahead of the queues because the receiver has no other way to tell where
        // the next entry begins.
        output.WriteUInt64(entry.m_queues.size());
        for (const auto& queue : entry.m_queues)
        {
            // Widened through the signed type so that the sign survives: -1 goes out as sixty-four
            // one bits, and the receiver keeps the low 32, which are -1 again.
            output.WriteUInt64(static_cast<uint64_t>(static_cast<int64_t>(queue.m_queueId)));
            output.WriteUInt64(queue.m_percent);
            output.WriteTimeStamp(queue.m_sessionStart);
        }
    }
    return true;
}

bool CmResponseArchiveProgressInfo::ReceiveResponse(ImBlockingInputStream& input)
{
    m_progress.clear();
    const uint64_t entries = input.ReadUInt64();
    CheckResponseLimit(entries, MaximumEntries, " entries are allowed in an archive progress response!");
    for (uint64_t i = 0; i < entries; ++i)
    {
        // Entries are filled in place inside the list, so after an exception the last one may be
        // incomplete; the progress is meaningful only when this method has returned.
        SmArchiveProgressInfo& entry = m_progress.emplace_back();
        const char* what = " characters are allowed in archive progress texts!";
        ReadBoundedString(input, entry.m_sourceBankPath, MaximumText, what);
        ReadBoundedString(input, entry.m_sourceBankText, MaximumText, what);
        ReadBoundedString(input, entry.m_destinationBankPath, MaximumText, what);
        ReadBoundedString(input, entry.m_destinationBankText, MaximumText, what);
        const uint64_t points = input.ReadUInt64();
        // The limit applies to each entry on its own, not to the sum over all entries.
        CheckResponseLimit(points, MaximumEntries, " points are allowed in an archive progress entry!");
        for (uint64_t p = 0; p < points; ++p)
        {
            SmArchiveQueueProgress& queue = entry.m_queues.emplace_back();
            queue.m_queueId = static_cast<int32_t>(static_cast<uint32_t>(input.ReadUInt64()));
            queue.m_percent = static_cast<uint16_t>(input.ReadUInt64());
            input.ReadTimeStamp(queue.m_sessionStart);
        }
    }
    return true;
}

CmResponseRepairInfo::CmResponseRepairInfo(const SmRepairProgress& repair)
    : CmResponse(27)
    , m_repair(repair)
{
}

bool CmResponseRepairInfo::SendResponse(ImBlockingOutputStream& output)
{
    CmResponse::SendResponse(output);
    // The flag and the percentage each take a full 64-bit number, so the receiver has to read 64
    // bits for both even though it keeps far fewer.
    output.WriteUInt64(m_repair.m_repairing ? 1 : 0);
    output.WriteUInt64(m_repair.m_percent);
    output.WriteTimeStamp(m_repair.m_since);
    return true;
}

// Writes straight into the members, so a failure partway leaves new values beside old ones.
bool CmResponseRepairInfo::ReceiveResponse(ImBlockingInputStream& input)
{
    m_repair.m_repairing = input.ReadUInt64() != 0;
    m_repair.m_percent = static_cast<uint16_t>(input.ReadUInt64());
    input.ReadTimeStamp(m_repair.m_since);
    return true;
}
} // namespace NmDatabase
