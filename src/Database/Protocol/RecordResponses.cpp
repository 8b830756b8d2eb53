#include "Database/Protocol/RecordResponses.h"

#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/GrowingRead.h"
#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/ResponseError.h"
#include "Database/Protocol/WireTime.h"

#include "Primitives/Common/Location.h"

#include <cstring>

namespace NmDatabase
{
namespace
{
constexpr uint16_t RecordType = 11;
// The slice a sub-record carries on both sides: begin after end, 1 and 0 on the wire.
const NmTimeStamp::CmTimeSlice InvalidSlice(1, 0);

void StoreSlice(uint8_t* at, const NmTimeStamp::CmTimeSlice& slice)
{
    StoreNet64(at, TimeStampToWire(slice.GetBegin()));
    StoreNet64(at + 8, TimeStampToWire(slice.GetEnd()));
}

NmTimeStamp::CmTimeSlice LoadSlice(const uint8_t* at)
{
    return NmTimeStamp::CmTimeSlice(TimeStampFromWire(LoadNet64(at)), TimeStampFromWire(LoadNet64(at + 8)));
}

} // namespace

CmResponseRecord::CmResponseRecord()
    : CmResponse(RecordType)
{
}

CmResponseRecord::CmResponseRecord(std::unique_ptr<CmRecord> record, const NmTimeStamp::CmTimeSlice& previous,
                                   const NmTimeStamp::CmTimeSlice& next)
    : CmResponse(RecordType)
    , m_record(record.get())
    , m_ownedRecord(std::move(record))
{
    StoreNet64(&m_fixed[0], TimeStampToWire(m_record->GetBeginTime()));
    StoreNet64(&m_fixed[8], TimeStampToWire(m_record->GetEndTime()));
    StoreSlice(&m_fixed[16], previous);
    StoreSlice(&m_fixed[32], next);
    StoreNet64(&m_fixed[48], m_record->GetMetaData());
    StoreNet32(&m_fixed[56], static_cast<uint32_t>(m_record->GetSize()));
    for (const CmRecord& sub : m_record->GetSubRecords())
        m_subRecords.push_back(std::unique_ptr<CmResponseRecord>(new CmResponseRecord(sub)));
    // The count says what follows on the wire: the listed sub-records.
    StoreNet32(&m_fixed[60], static_cast<uint32_t>(m_subRecords.size()));
}

CmResponseRecord::CmResponseRecord(const CmRecord& subRecord)
    : CmResponse(RecordType)
    , m_record(const_cast<CmRecord*>(&subRecord))
{
    StoreNet64(&m_fixed[0], TimeStampToWire(subRecord.GetBeginTime()));
    StoreNet64(&m_fixed[8], TimeStampToWire(subRecord.GetEndTime()));
    StoreSlice(&m_fixed[16], InvalidSlice);
    StoreSlice(&m_fixed[32], InvalidSlice);
    StoreNet64(&m_fixed[48], subRecord.GetMetaData());
    StoreNet32(&m_fixed[56], static_cast<uint32_t>(subRecord.GetSize()));
}

CmResponseRecord::~CmResponseRecord() = default;

NmTimeStamp::CmTimeSlice CmResponseRecord::GetPreviousSlice() const
{
    return LoadSlice(&m_fixed[16]);
}

NmTimeStamp::CmTimeSlice CmResponseRecord::GetNextSlice() const
{
    return LoadSlice(&m_fixed[32]);
}

bool CmResponseRecord::SendResponse(ImBlockingOutputStream& output)
{
    try
    {
        return Send(output);
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, "Error sending record response!", CmResponseError::SendKind, error);
    }
}

bool CmResponseRecord::Send(ImBlockingOutputStream& output)
{
    if (!m_headerSent)
    {
        if (!CmResponse::SendResponse(output))
            return false;
        m_headerSent = true;
    }
    const uint64_t fixed = m_fixed.size();
    if (!WritePart(output, m_fixed.data(), m_progress, 0, fixed))
        return false;
    if (m_subRecords.empty())
    {
        const uint64_t end = fixed + LoadNet32(&m_fixed[56]);
        if (!WritePart(output, m_record->GetData(), m_progress, fixed, end))
            return false;
    }
    for (; m_index < m_subRecords.size(); ++m_index)
        if (!m_subRecords[m_index]->SendResponse(output))
            return false;
    m_progress = 0;
    m_index = 0;
    m_headerSent = false;
    return true;
}

bool CmResponseRecord::ReceiveResponse(ImBlockingInputStream& input)
{
    try
    {
        return Receive(input);
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, "Error receiving record response!", CmResponseError::ReceiveKind, error);
    }
}

bool CmResponseRecord::Receive(ImBlockingInputStream& input)
{
    const uint64_t fixed = m_fixed.size();
    if (m_progress < fixed)
    {
        m_progress += input.Read(m_fixed.data() + m_progress, fixed - m_progress, 0);
        if (m_progress < fixed)
            return false;
    }
    const uint64_t size = LoadNet32(&m_fixed[56]);
    const uint64_t count = LoadNet32(&m_fixed[60]);
    if (m_progress == fixed)
    {
        if (size > MaximumData)
            throw CmResponseError(QM_LOCATION,
                                  "No record larger than " + std::to_string(MaximumData) + " bytes is allowed!",
                                  CmResponseError::ContentKind);
        if (count > 0 && m_isSubRecord)
            throw CmResponseError(QM_LOCATION, "Sub records must not contain sub records!",
                                  CmResponseError::ContentKind);
        CheckResponseLimit(count, MaximumSubRecords,
                           " sub records are allowed to be packed within a single request / response!");
        m_ownedRecord.reset();
        m_record = nullptr;
        m_subRecords.clear();
        m_data.clear();
        m_index = 0;
        m_subHeaderRead = false;
        if (count > 0)
            ++m_progress; // the preparation above is done once
    }
    if (count == 0 && size <= FirstReadPiece)
    {
        // Small enough to take room for at once: straight into the record's buffer.
        if (m_progress == fixed)
            MakeRecord();
        const uint64_t end = fixed + size;
        if (m_progress < end)
        {
            m_progress += input.Read(m_record->GetData() + (m_progress - fixed), end - m_progress, 0);
            if (m_progress < end)
                return false;
        }
        m_progress = 0;
        return true;
    }
    if (count == 0)
    {
        const uint64_t end = fixed + size;
        if (!ReadGrowing(input, m_data, m_progress, fixed, end))
            return false;
        MakeRecord();
        m_progress = 0;
        return true;
    }
    for (; m_index < count; ++m_index)
    {
        if (m_index == m_subRecords.size())
        {
            auto sub = std::make_unique<CmResponseRecord>();
            sub->m_isSubRecord = true;
            m_subRecords.push_back(std::move(sub));
        }
        if (!m_subHeaderRead)
        {
            m_headerReader.ReceiveResponse(input);
            if (m_headerReader.GetType() != RecordType)
                throw CmResponseError(QM_LOCATION, "Expected to receive a record response, but something else arrived!",
                                      CmResponseError::ContentKind);
            m_subHeaderRead = true;
        }
        if (!m_subRecords[m_index]->ReceiveResponse(input))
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
void CmResponseRecord::MakeRecord()
{
    std::vector<const CmRecord*> subRecords;
    for (const auto& sub : m_subRecords)
        subRecords.push_back(sub->m_record);
    std::unique_ptr<CmRecord> record = MakeReceivedRecord(LoadNet32(&m_fixed[56]), m_data, LoadNet64(&m_fixed[0]),
                                                          LoadNet64(&m_fixed[8]), LoadNet64(&m_fixed[48]), subRecords);
    m_record = record.get();
    m_ownedRecord = std::move(record);
}

namespace
{
constexpr CmResponseListBase::SmTexts RecordsTexts = {
    "Error sending records response!", "Error receiving records response!", CmResponseRecords::MaximumRecords,
    " records are allowed to be packed within a single request / response!",
    "Expected to receive a empty or record response, but something else arrived!"};
} // namespace

CmResponseRecords::CmResponseRecords(std::vector<std::unique_ptr<CmResponseRecord>> records)
    : CmResponseListBase(12, Upcast(std::move(records)), RecordsTexts)
{
}

std::unique_ptr<CmResponse> CmResponseRecords::MakeElement() const
{
    return std::make_unique<CmResponseRecord>();
}
} // namespace NmDatabase
