/*
 * Sends and receives the requests that add records: one carries a single record with a flag, the
 * other a batch for a cursor with one column identifier per record. A batch travels as header, 16
 * fixed bytes, identifiers, then each record as a nested request behind a header of its own.
 * Either direction may stop part way and return false; progress, index and the two flags tell the
 * next call on the same object where to go on. Errors from below are wrapped in a request error
 * that keeps the cause inside.
 */
#include "Database/Protocol/RecordRequests.h"

#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/GrowingRead.h"
#include "Database/Protocol/FixedPartRequest.h"
#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/RequestLimit.h"
#include "Database/ClientErrors/RequestError.h"

#include "Primitives/Common/Location.h"

namespace NmDatabase
{
namespace
{
// CheckRequestLimit puts this straight after the number and adds no space, so the leading one must
// stay.
constexpr const char* RecordsText = " records are allowed to be packed within a single request / response!";
using AddRecordBody = CmRecordBody<CmRequestAddRecord, CmRequest, AddRecordLayout>;
} // namespace

CmRequestAddRecord::CmRequestAddRecord()
    : CmRequest(Id)
{
}

CmRequestAddRecord::CmRequestAddRecord(const CmRecord& record, bool open)
    : CmRequest(Id)
{
    m_body.SetRecord(record);
    // Sub-records always go out with the flag off; only the outer request carries `open`.
    for (const CmRecord& sub : record.GetSubRecords())
        m_body.AddSubRecord(std::make_unique<CmRequestAddRecord>(sub, false));
    StoreNet16(m_body.GetFixed() + 36, open ? 1 : 0);
}

CmRequestAddRecord::~CmRequestAddRecord() = default;

bool CmRequestAddRecord::GetFlag() const
{
    // Any non-zero value counts as set; the sending constructor writes 1.
    return LoadNet16(m_body.GetFixed() + 36) != 0;
}

bool CmRequestAddRecord::SendRequest(ImBlockingOutputStream& output)
{
    try
    {
        return m_body.Send(*this, output);
    }
    catch (const NmError::CmError& error)
    {
        throw CmRequestError(QM_LOCATION, "Error sending add record request!", CmRequestError::SendKind, error);
    }
}

bool CmRequestAddRecord::ReceiveRequest(ImBlockingInputStream& input)
{
    try
    {
        return m_body.Receive(input);
    }
    catch (const NmError::CmError& error)
    {
        // Lets the next receive on this object begin with a new record instead of going on inside
        // the abandoned one.
        m_body.ResetProgress();
        throw CmRequestError(QM_LOCATION, "Error receiving add record request!", CmRequestError::ReceiveKind, error);
    }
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
    // Checked before anything is stored. Send and Receive both take one count for identifiers and
    // records, so unequal lists could not be told apart on the wire.
    if (records.size() != columnIds.size() || records.size() > MaximumRecords)
        throw CmRequestError(QM_LOCATION, "Every record needs its column identifier!", CmRequestError::MalformedKind);
    StoreNet32(&m_fixed[0], cursorHandle);
    StoreNet32(&m_fixed[4], static_cast<uint32_t>(records.size()));
    m_columnIds.resize(4 * columnIds.size());
    for (size_t i = 0; i < columnIds.size(); ++i)
        StoreNet32(reinterpret_cast<uint8_t*>(m_columnIds.data()) + 4 * i, columnIds[i]);
    // Each pointer is dereferenced here, so the list must hold no null.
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
    // The pointers lead into the nested requests and are good only while this request lives and
    // receives nothing new.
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
    // A resumed send must not write the header twice; m_progress cannot tell, as it is still 0
    // right after the header.
    if (!m_headerSent)
    {
        // The class name is needed: a plain SendRequest call would reach the override, which calls
        // Send again without end.
        if (!CmRequest::SendRequest(output))
            return false;
        m_headerSent = true;
    }
    if (!WritePart(output, m_fixed.data(), m_progress, 0, FixedSize))
        return false;
    // Progress counts fixed part and identifiers in one run: with 2 identifiers they take 16 to
    // 24.
    const uint64_t end = FixedSize + m_columnIds.size();
    if (!WritePart(output, m_columnIds.data(), m_progress, FixedSize, end))
        return false;
    // On false m_index stays put, so the next call goes back to the same half-sent record.
    for (; m_index < m_records.size(); ++m_index)
        if (!m_records[m_index]->SendRequest(output))
            return false;
    // Back to the start, so that the same object can be sent again, header included.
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
        // Progress alone is enough: once the next receive has its fixed part, the index, the
        // records and the nested header flag are reset too.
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
    // Taken from the stored bytes on each call, since a resumed call no longer reads the fixed
    // part.
    const uint64_t count = LoadNet32(&m_fixed[4]);
    if (m_progress == FixedSize)
    {
        // The limit comes before the allocation, so an announced count cannot claim more than 4
        // bytes for each allowed record.
        CheckRequestLimit(count, MaximumRecords, RecordsText);
        m_columnIds.assign(4 * count, '\0');
        m_records.clear();
        m_index = 0;
        m_subHeaderRead = false;
    }
    // With 2 records end is 16 + 8 = 24, and progress rests at 25 while the nested records arrive;
    // m_index counts those.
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
        // Makes a record on its first visit only. After a stop at index 0 the list already holds
        // one element, so the half-read record is continued.
        if (m_index == m_records.size())
            m_records.push_back(std::make_unique<CmRequestAddRecord>());
        // Remembers that this record's header is in; reading it again on resuming would swallow
        // bytes of the body.
        if (!m_subHeaderRead)
        {
            AddRecordBody::ReceiveNestedHeader(m_headerReader, input);
            m_subHeaderRead = true;
        }
        if (!m_records[m_index]->ReceiveRequest(input))
            return false;
        m_subHeaderRead = false;
    }
    m_progress = 0;
    m_index = 0;
    return true;
}
} // namespace NmDatabase
