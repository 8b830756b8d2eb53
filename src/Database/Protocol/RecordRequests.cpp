#include "Database/Protocol/RecordRequests.h"

#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/GrowingRead.h"
#include "Database/Protocol/FixedPartRequest.h"
#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/RequestLimit.h"
#include "Database/Protocol/WireTime.h"
#include "Database/ClientErrors/RequestError.h"

#include "Primitives/Common/Location.h"

#include <algorithm>
#include <cstring>

namespace NmDatabase
{
namespace
{
constexpr const char* RecordsText = " records are allowed to be packed within a single request / response!";
constexpr const char* WrongNested = "Expected to receive an add record request, but something else arrived!";

// Reads the header of the next nested request once; false while it is incomplete.
void ReadNestedHeader(CmRequest& reader, bool& read, ImBlockingInputStream& input)
{
    if (read)
        return;
    reader.ReceiveRequest(input);
    if (reader.GetId() != CmRequestAddRecord::Id)
        throw CmRequestError(QM_LOCATION, WrongNested, CmRequestError::MalformedKind);
    read = true;
}
} // namespace

CmRequestAddRecord::CmRequestAddRecord()
    : CmRequest(Id)
{
}

CmRequestAddRecord::CmRequestAddRecord(const CmRecord& record, bool flag)
    : CmRequest(Id)
    , m_record(&record)
{
    StoreNet64(&m_fixed[0], TimeStampToWire(record.GetBeginTime()));
    StoreNet64(&m_fixed[8], TimeStampToWire(record.GetEndTime()));
    StoreNet64(&m_fixed[16], record.GetMetaData());
    StoreNet32(&m_fixed[28], static_cast<uint32_t>(record.GetSize()));
    for (const CmRecord& sub : record.GetSubRecords())
        m_subRecords.push_back(std::make_unique<CmRequestAddRecord>(sub, false));
    StoreNet32(&m_fixed[32], static_cast<uint32_t>(m_subRecords.size()));
    StoreNet16(&m_fixed[36], flag ? 1 : 0);
}

CmRequestAddRecord::~CmRequestAddRecord() = default;

bool CmRequestAddRecord::GetFlag() const
{
    return LoadNet16(&m_fixed[36]) != 0;
}

bool CmRequestAddRecord::SendRequest(ImBlockingOutputStream& output)
{
    try
    {
        return Send(output);
    }
    catch (const NmError::CmError& error)
    {
        throw CmRequestError(QM_LOCATION, "Error sending add record request!", CmRequestError::SendKind, error);
    }
}

bool CmRequestAddRecord::Send(ImBlockingOutputStream& output)
{
    if (!m_headerSent)
    {
        if (!CmRequest::SendRequest(output))
            return false;
        m_headerSent = true;
    }
    if (!WritePart(output, m_fixed.data(), m_progress, 0, FixedSize))
        return false;
    if (m_subRecords.empty())
    {
        const uint64_t end = FixedSize + LoadNet32(&m_fixed[28]);
        if (!WritePart(output, m_record->GetData(), m_progress, FixedSize, end))
            return false;
    }
    for (; m_index < m_subRecords.size(); ++m_index)
        if (!m_subRecords[m_index]->SendRequest(output))
            return false;
    m_progress = 0;
    m_index = 0;
    m_headerSent = false;
    return true;
}

bool CmRequestAddRecord::ReceiveRequest(ImBlockingInputStream& input)
{
    try
    {
        return Receive(input);
    }
    catch (const NmError::CmError& error)
    {
        m_progress = 0;
        throw CmRequestError(QM_LOCATION, "Error receiving add record request!", CmRequestError::ReceiveKind, error);
    }
}

bool CmRequestAddRecord::Receive(ImBlockingInputStream& input)
{
    if (m_progress < FixedSize)
    {
        m_progress += input.Read(m_fixed.data() + m_progress, FixedSize - m_progress, 0);
        if (m_progress < FixedSize)
            return false;
    }
    const uint64_t size = LoadNet32(&m_fixed[28]);
    const uint64_t count = LoadNet32(&m_fixed[32]);
    if (m_progress == FixedSize)
    {
        if (size > MaximumData)
            throw CmRequestError(QM_LOCATION,
                                 "No record larger than " + std::to_string(MaximumData) + " bytes is allowed!",
                                 CmRequestError::MalformedKind);
        // The record keeps no second level, and each level would cost an object and a frame.
        if (count > 0 && m_isSubRecord)
            throw CmRequestError(QM_LOCATION, "Sub records must not contain sub records!",
                                 CmRequestError::MalformedKind);
        CheckRequestLimit(count, MaximumSubRecords,
                          " sub records are allowed to be packed within a single request / response!");
        TimeStampFromWire(LoadNet64(&m_fixed[0]));
        TimeStampFromWire(LoadNet64(&m_fixed[8]));
        m_ownedRecord.reset();
        m_record = nullptr;
        m_subRecords.clear();
        m_data.clear();
        m_index = 0;
        m_subHeaderRead = false;
        if (count > 0)
            ++m_progress; // the preparation above is done once
    }
    if (count == 0)
    {
        const uint64_t end = FixedSize + size;
        if (size <= FirstReadPiece)
        {
            // Small enough to take room for at once: straight into the record's buffer.
            if (m_progress == FixedSize)
                MakeRecord();
            if (m_progress < end)
            {
                m_progress += input.Read(m_ownedRecord->GetData() + (m_progress - FixedSize), end - m_progress, 0);
                if (m_progress < end)
                    return false;
            }
            m_progress = 0;
            return true;
        }
        if (!ReadGrowing(input, m_data, m_progress, FixedSize, end))
            return false;
        MakeRecord();
        m_progress = 0;
        return true;
    }
    for (; m_index < count; ++m_index)
    {
        // Each nested object is made as its request arrives, not ahead of the bytes.
        if (m_index == m_subRecords.size())
        {
            m_subRecords.push_back(std::make_unique<CmRequestAddRecord>());
            m_subRecords.back()->m_isSubRecord = true;
        }
        ReadNestedHeader(m_headerReader, m_subHeaderRead, input);
        if (!m_subRecords[m_index]->ReceiveRequest(input))
            return false;
        m_subHeaderRead = false;
    }
    MakeRecord();
    m_progress = 0;
    m_index = 0;
    return true;
}

// The record is made once its bytes are in, so an announced size costs nothing unsent. A parent
// gets the room its sub-records take, never more than it announced.
void CmRequestAddRecord::MakeRecord()
{
    std::vector<const CmRecord*> subRecords;
    for (const auto& sub : m_subRecords)
        subRecords.push_back(sub->m_record);
    std::unique_ptr<CmRecord> record = MakeReceivedRecord(LoadNet32(&m_fixed[28]), m_data, LoadNet64(&m_fixed[0]),
                                                          LoadNet64(&m_fixed[8]), LoadNet64(&m_fixed[16]), subRecords);
    m_record = record.get();
    m_ownedRecord = std::move(record);
}

CmRequestAddRecords::CmRequestAddRecords()
    : CmRequest(48)
{
}

CmRequestAddRecords::CmRequestAddRecords(uint32_t cursorHandle,
                                         const std::vector<std::pair<const CmRecord*, bool>>& records,
                                         const std::vector<uint32_t>& columnIds)
    : CmRequest(48)
{
    if (records.size() != columnIds.size() || records.size() > MaximumRecords)
        throw CmRequestError(QM_LOCATION, "Every record needs its column identifier!", CmRequestError::MalformedKind);
    StoreNet32(&m_fixed[0], cursorHandle);
    StoreNet32(&m_fixed[4], static_cast<uint32_t>(records.size()));
    m_columnIds.resize(4 * columnIds.size());
    for (size_t i = 0; i < columnIds.size(); ++i)
        StoreNet32(reinterpret_cast<uint8_t*>(m_columnIds.data()) + 4 * i, columnIds[i]);
    for (const auto& [record, flag] : records)
        m_records.push_back(std::make_unique<CmRequestAddRecord>(*record, flag));
}

CmRequestAddRecords::~CmRequestAddRecords() = default;

uint32_t CmRequestAddRecords::GetCursorHandle() const
{
    return LoadNet32(&m_fixed[0]);
}

std::vector<uint32_t> CmRequestAddRecords::GetColumnIds() const
{
    std::vector<uint32_t> ids(m_columnIds.size() / 4);
    for (size_t i = 0; i < ids.size(); ++i)
        ids[i] = LoadNet32(reinterpret_cast<const uint8_t*>(m_columnIds.data()) + 4 * i);
    return ids;
}

std::vector<std::pair<const CmRecord*, bool>> CmRequestAddRecords::GetRecords() const
{
    std::vector<std::pair<const CmRecord*, bool>> records;
    for (const auto& record : m_records)
        records.emplace_back(record->GetRecord(), record->GetFlag());
    return records;
}

bool CmRequestAddRecords::SendRequest(ImBlockingOutputStream& output)
{
    try
    {
        return Send(output);
    }
    catch (const NmError::CmError& error)
    {
        throw CmRequestError(QM_LOCATION, "Error sending add records request!", CmRequestError::SendKind, error);
    }
}

bool CmRequestAddRecords::Send(ImBlockingOutputStream& output)
{
    if (!m_headerSent)
    {
        if (!CmRequest::SendRequest(output))
            return false;
        m_headerSent = true;
    }
    if (!WritePart(output, m_fixed.data(), m_progress, 0, FixedSize))
        return false;
    const uint64_t end = FixedSize + m_columnIds.size();
    if (!WritePart(output, m_columnIds.data(), m_progress, FixedSize, end))
        return false;
    for (; m_index < m_records.size(); ++m_index)
        if (!m_records[m_index]->SendRequest(output))
            return false;
    m_progress = 0;
    m_index = 0;
    m_headerSent = false;
    return true;
}

bool CmRequestAddRecords::ReceiveRequest(ImBlockingInputStream& input)
{
    try
    {
        return Receive(input);
    }
    catch (const NmError::CmError& error)
    {
        m_progress = 0;
        throw CmRequestError(QM_LOCATION, "Error receiving add records request!", CmRequestError::ReceiveKind, error);
    }
}

bool CmRequestAddRecords::Receive(ImBlockingInputStream& input)
{
    if (m_progress < FixedSize)
    {
        m_progress += input.Read(m_fixed.data() + m_progress, FixedSize - m_progress, 0);
        if (m_progress < FixedSize)
            return false;
    }
    const uint64_t count = LoadNet32(&m_fixed[4]);
    if (m_progress == FixedSize)
    {
        CheckRequestLimit(count, MaximumRecords, RecordsText);
        m_columnIds.assign(4 * count, '\0');
        m_records.clear();
        m_index = 0;
        m_subHeaderRead = false;
    }
    const uint64_t end = FixedSize + 4 * count;
    if (m_progress < end)
    {
        m_progress += input.Read(m_columnIds.data() + (m_progress - FixedSize), end - m_progress, 0);
        if (m_progress < end)
            return false;
    }
    if (m_progress == end)
        ++m_progress; // the identifiers are complete
    for (; m_index < count; ++m_index)
    {
        if (m_index == m_records.size())
            m_records.push_back(std::make_unique<CmRequestAddRecord>());
        ReadNestedHeader(m_headerReader, m_subHeaderRead, input);
        if (!m_records[m_index]->ReceiveRequest(input))
            return false;
        m_subHeaderRead = false;
    }
    m_progress = 0;
    m_index = 0;
    return true;
}
} // namespace NmDatabase
