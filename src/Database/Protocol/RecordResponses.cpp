/*
 * Builds, sends and receives record responses: a single record with the slices before and after
 * it, and a list of such responses. The record body does the transfer, while this code places the
 * two slices in the fixed part and converts them back when asked. Sub-records become nested
 * responses that refer to records inside the outer one, so the outer record must stay alive as
 * long as they do.
 */
#include "Database/Protocol/RecordResponses.h"

#include "Database/Protocol/BlockingStreams.h"
#include "Database/Protocol/NetworkOrder.h"
#include "Database/Protocol/ResponseError.h"
#include "Database/Protocol/WireTime.h"

#include "Primitives/Common/Location.h"

namespace NmDatabase
{
namespace
{
// Taken from the layout, so the response's own type and the code for nested records cannot drift
// apart.
constexpr uint16_t RecordType = RecordResponseLayout.nestedCode;
// The slice a sub-record carries on both sides: begin after end, 1 and 0 on the wire.
const NmTimeStamp::CmTimeSlice InvalidSlice(1, 0);

// Takes 16 bytes, begin first. With slices at 16 and 32 the second ends at 48, just where the meta
// data starts.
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
{
    // Taken before the move, which empties `record` but leaves the object where it is. The pointer
    // must not be null.
    const CmRecord& kept = *record;
    m_body.SetRecord(std::move(record));
    StoreSlice(m_body.GetFixed() + 16, previous);
    StoreSlice(m_body.GetFixed() + 32, next);
    // Uses new because the sub-record constructor is private and std::make_unique could not call
    // it.
    for (const CmRecord& sub : kept.GetSubRecords())
        m_body.AddSubRecord(std::unique_ptr<CmResponseRecord>(new CmResponseRecord(sub)));
}

// Adds no nested responses, so sub-records go one level deep.
CmResponseRecord::CmResponseRecord(const CmRecord& subRecord)
    : CmResponse(RecordType)
{
    m_body.SetRecord(subRecord);
    StoreSlice(m_body.GetFixed() + 16, InvalidSlice);
    StoreSlice(m_body.GetFixed() + 32, InvalidSlice);
}

CmResponseRecord::~CmResponseRecord() = default;

NmTimeStamp::CmTimeSlice CmResponseRecord::GetPreviousSlice() const
{
    return LoadSlice(m_body.GetFixed() + 16);
}

NmTimeStamp::CmTimeSlice CmResponseRecord::GetNextSlice() const
{
    return LoadSlice(m_body.GetFixed() + 32);
}

bool CmResponseRecord::SendResponse(ImBlockingOutputStream& output)
{
    try
    {
        return m_body.Send(*this, output);
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, "Error sending record response!", CmResponseError::SendKind, error);
    }
}

bool CmResponseRecord::ReceiveResponse(ImBlockingInputStream& input)
{
    try
    {
        return m_body.Receive(input);
    }
    catch (const NmError::CmError& error)
    {
        throw CmResponseError(QM_LOCATION, "Error receiving record response!", CmResponseError::ReceiveKind, error);
    }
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

// GetRecord casts elements to CmResponseRecord without a check, so nothing but that class may be
// made here.
std::unique_ptr<CmResponse> CmResponseRecords::MakeElement() const
{
    return std::make_unique<CmResponseRecord>();
}
} // namespace NmDatabase
