#pragma once

#include "Database/Records/Record.h"
#include "Database/Protocol/ElementListResponse.h"
#include "Database/Protocol/RecordBody.h"
#include "Database/Protocol/Response.h"

#include "Primitives/TimeStamp/TimeSlice.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace NmDatabase
{
// A record response's fixed part: begin, end, the previous and the next slice, meta data, size
// and sub-record count.
inline constexpr SmRecordLayout RecordResponseLayout{
    .fixedSize = 64, .metaDataAt = 48, .sizeAt = 56, .countAt = 60, .nestedCode = 11, .checksTimesFirst = false};

// Type 11: one record with the slices the cursor reports before and after it. A record with
// sub-records sends them as record responses of their own instead of its data bytes.
class CmResponseRecord : public CmResponse
{
public:
    // For receiving.
    CmResponseRecord();
    CmResponseRecord(std::unique_ptr<CmRecord> record, const NmTimeStamp::CmTimeSlice& previous,
                     const NmTimeStamp::CmTimeSlice& next);
    ~CmResponseRecord() override;

    bool SendResponse(ImBlockingOutputStream& output) override;
    bool ReceiveResponse(ImBlockingInputStream& input) override;

    const CmRecord* GetRecord() const { return m_body.GetRecord(); }
    // A received stamp out of range: NmTimeStamp::CmTimeError.
    NmTimeStamp::CmTimeSlice GetPreviousSlice() const;
    NmTimeStamp::CmTimeSlice GetNextSlice() const;

private:
    using body_t = CmRecordBody<CmResponseRecord, CmResponse, RecordResponseLayout>;
    friend body_t;

    // A sub-record, not owned, with the invalid slice on both sides.
    explicit CmResponseRecord(const CmRecord& subRecord);

    body_t m_body;
};

// Type 12: the records of one read, one per requested column; null elements are absent.
class CmResponseRecords : public CmResponseListBase
{
public:
    static constexpr uint64_t MaximumRecords = 65536;

    explicit CmResponseRecords(std::vector<std::unique_ptr<CmResponseRecord>> records = {});

    size_t GetSize() const { return m_elements.size(); }
    // Null for an absent record.
    const CmResponseRecord* GetRecord(size_t index) const
    {
        return static_cast<const CmResponseRecord*>(m_elements[index].get());
    }

protected:
    std::unique_ptr<CmResponse> MakeElement() const override;
};
} // namespace NmDatabase
