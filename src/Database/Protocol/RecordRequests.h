#pragma once

#include "Database/Records/Record.h"
#include "Database/Protocol/Request.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace NmDatabase
{
// 47, only nested: one record with its flag. A record with sub-records sends them as nested
// requests of their own instead of its data bytes; a sub-record holds none of its own.
class CmRequestAddRecord : public CmRequest
{
public:
    static constexpr uint16_t Id = 47;
    static constexpr size_t FixedSize = 40;
    static constexpr uint64_t MaximumData = 67108864;
    // A record counts its sub-records in 16 bits.
    static constexpr uint64_t MaximumSubRecords = 65535;

    // For receiving.
    CmRequestAddRecord();
    // For sending; the record stays the caller's and must outlive the request.
    CmRequestAddRecord(const CmRecord& record, bool flag);
    ~CmRequestAddRecord() override;

    bool SendRequest(ImBlockingOutputStream& output) override;
    bool ReceiveRequest(ImBlockingInputStream& input) override;

    // Null until a record was received.
    const CmRecord* GetRecord() const { return m_record; }
    bool GetFlag() const;
    uint64_t GetProgress() const { return m_progress; }

private:
    bool Send(ImBlockingOutputStream& output);
    bool Receive(ImBlockingInputStream& input);
    void MakeRecord();

    std::array<uint8_t, FixedSize> m_fixed{};
    const CmRecord* m_record = nullptr;
    std::unique_ptr<CmRecord> m_ownedRecord;
    std::vector<std::unique_ptr<CmRequestAddRecord>> m_subRecords;
    std::string m_data; // a received record's data until it is complete
    bool m_isSubRecord = false;
    uint64_t m_progress = 0;
    uint64_t m_index = 0;
    bool m_headerSent = false;
    bool m_subHeaderRead = false;
    CmRequest m_headerReader;
};

// 48: records for a write cursor, one column identifier per record.
class CmRequestAddRecords : public CmRequest
{
public:
    static constexpr size_t FixedSize = 16;

    // For receiving.
    CmRequestAddRecords();
    // For sending; the records stay the caller's and must outlive the request. Column identifiers
    // and records differ in number: CmRequestError kind 0.
    CmRequestAddRecords(uint32_t cursorHandle, const std::vector<std::pair<const CmRecord*, bool>>& records,
                        const std::vector<uint32_t>& columnIds);
    ~CmRequestAddRecords() override;

    bool SendRequest(ImBlockingOutputStream& output) override;
    bool ReceiveRequest(ImBlockingInputStream& input) override;

    uint32_t GetCursorHandle() const;
    std::vector<uint32_t> GetColumnIds() const;
    // In received order, still the request's.
    std::vector<std::pair<const CmRecord*, bool>> GetRecords() const;
    uint64_t GetProgress() const { return m_progress; }

private:
    bool Send(ImBlockingOutputStream& output);
    bool Receive(ImBlockingInputStream& input);

    std::array<uint8_t, FixedSize> m_fixed{};
    std::string m_columnIds; // net32 each, as on the wire
    std::vector<std::unique_ptr<CmRequestAddRecord>> m_records;
    uint64_t m_progress = 0;
    uint64_t m_index = 0;
    bool m_headerSent = false;
    bool m_subHeaderRead = false;
    CmRequest m_headerReader;
};
} // namespace NmDatabase
