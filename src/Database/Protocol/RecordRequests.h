#pragma once

#include "Database/Records/Record.h"
#include "Database/Protocol/RecordBody.h"
#include "Database/Protocol/Request.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace NmDatabase
{
// An add record request's fixed part: begin, end, meta data, 4 bytes unused, size, sub-record
// count, the flag at 36 and 2 bytes unused. It refuses times out of range before the data.
inline constexpr SmRecordLayout AddRecordLayout{
    .fixedSize = 40, .metaDataAt = 16, .sizeAt = 28, .countAt = 32, .nestedCode = 47, .checksTimesFirst = true};

// 47, only nested: one record with its flag. A record with sub-records sends them as nested
// requests of their own instead of its data bytes; a sub-record holds none of its own.
class CmRequestAddRecord : public CmRequest
{
public:
    static constexpr uint16_t Id = AddRecordLayout.nestedCode;
    static constexpr size_t FixedSize = AddRecordLayout.fixedSize;

    // For receiving.
    CmRequestAddRecord();
    // For sending; the record stays the caller's and must outlive the request.
    CmRequestAddRecord(const CmRecord& record, bool open);
    ~CmRequestAddRecord() override;

    bool SendRequest(ImBlockingOutputStream& output) override;
    bool ReceiveRequest(ImBlockingInputStream& input) override;

    // Null until a record was received.
    const CmRecord* GetRecord() const { return m_body.GetRecord(); }
    bool GetFlag() const;
    uint64_t GetProgress() const { return m_body.GetProgress(); }

private:
    using body_t = CmRecordBody<CmRequestAddRecord, CmRequest, AddRecordLayout>;
    friend body_t;

    body_t m_body;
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
