#pragma once

#include "Database/Records/Record.h"
#include "Database/Protocol/ElementListResponse.h"
#include "Database/Protocol/Response.h"

#include "Primitives/TimeStamp/TimeSlice.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace NmDatabase
{
// Type 11: one record with the slices the cursor reports before and after it. A record with
// sub-records sends them as record responses of their own instead of its data bytes.
class CmResponseRecord : public CmResponse
{
public:
    static constexpr uint64_t MaximumData = 67108864;
    // The record's count is 16 bits wide.
    static constexpr uint64_t MaximumSubRecords = 65535;

    // For receiving.
    CmResponseRecord();
    CmResponseRecord(std::unique_ptr<CmRecord> record, const NmTimeStamp::CmTimeSlice& previous,
                     const NmTimeStamp::CmTimeSlice& next);
    ~CmResponseRecord() override;

    bool SendResponse(ImBlockingOutputStream& output) override;
    bool ReceiveResponse(ImBlockingInputStream& input) override;

    const CmRecord* GetRecord() const { return m_record; }
    // A received stamp out of range: NmTimeStamp::CmTimeError.
    NmTimeStamp::CmTimeSlice GetPreviousSlice() const;
    NmTimeStamp::CmTimeSlice GetNextSlice() const;

private:
    // A sub-record, not owned, with the invalid slice on both sides.
    explicit CmResponseRecord(const CmRecord& subRecord);
    bool Send(ImBlockingOutputStream& output);
    bool Receive(ImBlockingInputStream& input);
    void MakeRecord();

    std::array<uint8_t, 64> m_fixed{};
    CmRecord* m_record = nullptr;
    std::unique_ptr<CmRecord> m_ownedRecord;
    std::vector<std::unique_ptr<CmResponseRecord>> m_subRecords;
    std::string m_data; // a received record's data until it is complete
    bool m_isSubRecord = false;
    uint64_t m_progress = 0;
    uint64_t m_index = 0;
    bool m_headerSent = false;
    bool m_subHeaderRead = false;
    CmResponse m_headerReader;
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
