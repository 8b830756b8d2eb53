#pragma once

#include "Primitives/TimeStamp/TimeSlice.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <list>
#include <string>
#include <vector>

namespace NmDatabase
{
// What a record is built from: its time, meta data and data bytes (copied when the record is
// built).
struct SmRecordDescription
{
    NmTimeStamp::CmTimeStamp m_begin;
    NmTimeStamp::CmTimeStamp m_end;
    uint64_t m_metaData = 0;
    uint64_t m_dataSize = 0;
    const uint8_t* m_data = nullptr;
};

#pragma pack(push, 1)
// The 32 bytes in front of every record, in memory as in block files (little-endian).
struct SmRecordHeader
{
    uint64_t m_begin;
    uint64_t m_end;
    uint64_t m_metaData;
    uint32_t m_dataSize;
    uint16_t m_subRecordCount;
    uint8_t m_paddingLength;
    uint8_t m_reserved;
};
#pragma pack(pop)
static_assert(sizeof(SmRecordHeader) == 32);

// One piece of stored media with the time it covers, or a group of such pieces laid flat in its
// data as sub-records (one level deep; each keeps its own header). The byte form is the same in
// memory, in block files and in exports: header, data, zero padding. A record owns its buffer,
// or is a view into its parent's (the sub-records are views), valid while the parent keeps that
// buffer. A record can be encrypted whole or in its first bytes; the header stays in clear. Not
// synchronised: one thread at a time.
class CmRecord
{
public:
    static constexpr uint64_t HeaderSize = sizeof(SmRecordHeader);
    static constexpr uint32_t Alignment = 1;
    static constexpr uint32_t MaximumSubRecords = 65535;

    // The zero bytes that follow `dataSize` data bytes.
    static uint8_t PaddingLength(uint64_t dataSize);

    // Data sizes beyond 32 bits are refused with the integrity error code 2.
    explicit CmRecord(const SmRecordDescription& description);
    // Room for `reservedSize` data bytes, `dataSize` of them counted, the time slice unset.
    CmRecord(uint64_t reservedSize, uint64_t dataSize);
    // SetContent of the list; an empty list is refused (integrity error code 1).
    explicit CmRecord(const std::vector<SmRecordDescription>& descriptions);
    CmRecord(const CmRecord& other);
    // With `deepCopy` even a view's copy owns a duplicate of its bytes.
    CmRecord(const CmRecord& other, bool deepCopy);
    CmRecord& operator=(const CmRecord& other);
    ~CmRecord();
    void Swap(CmRecord& other);

    uint8_t* GetData() { return m_buffer != nullptr ? m_buffer + HeaderSize : nullptr; }
    const uint8_t* GetData() const { return m_buffer != nullptr ? m_buffer + HeaderSize : nullptr; }
    uint8_t* GetBuffer() { return m_buffer; }
    const uint8_t* GetBuffer() const { return m_buffer; }
    bool OwnsBuffer() const { return m_ownsBuffer; }
    uint64_t GetAllocatedSize() const { return m_allocatedSize; }
    uint64_t GetSize() const;
    uint64_t GetMetaData() const;
    void SetMetaData(uint64_t metaData);
    uint32_t GetNumberOfSubRecords() const;
    const std::list<CmRecord>& GetSubRecords() const { return m_subRecords; }
    NmTimeStamp::CmTimeSlice GetTimeSlice() const;
    NmTimeStamp::CmTimeStamp GetBeginTime() const;
    NmTimeStamp::CmTimeStamp GetEndTime() const;
    // Ignored while the record holds sub-records: its time is theirs.
    void SetBeginTime(const NmTimeStamp::CmTimeStamp& begin);
    void SetEndTime(const NmTimeStamp::CmTimeStamp& end);
    void SetTimeSlice(const NmTimeStamp::CmTimeSlice& slice);
    // Header, data and padding.
    uint64_t GetRecordSize() const;
    uint64_t GetMaximumDataSize() const { return m_allocatedSize > HeaderSize ? m_allocatedSize - HeaderSize : 0; }

    // Makes room for `size` data bytes; the old content is not kept when the buffer changes.
    void ReserveData(uint64_t size);
    // Plain data of `size` bytes (copied when given) into the room the caller reserved.
    void SetData(uint64_t size, const uint8_t* bytes);
    // Appends a copy of `sub` (without sub-records of its own) behind the data. Beyond the room,
    // or beyond 65535 sub-records: the integrity error code 2, and nothing changes.
    void AddSubRecord(const CmRecord& sub);
    // Replaces the content by one sub-record per description; the buffer is kept in 4096-byte
    // steps. A view refuses.
    void SetContent(const std::vector<SmRecordDescription>& descriptions);
    // Walks at most `maximum` sub-records from the start of the data and keeps the valid prefix:
    // the header's count becomes its length. Never reads outside the buffer; never fails.
    uint32_t BuildSubRecordList(uint64_t maximum);
    // Drops trailing sub-records that end after `time`; false (and nothing changed) when even
    // the first does.
    bool TrimSubRecords(const NmTimeStamp::CmTimeStamp& time);

    // The encrypted (or clear) form of this record into `target`: with `sizeToEncrypt` 0 the
    // whole data, else its first bytes behind a 32-bit length word. Failures: NmError::CmError
    // "Error encrypting record!" / "Error decrypting record!" around the cause; a record without
    // data throws std::invalid_argument.
    void EncryptRecord(std::string password, CmRecord& target, uint32_t algorithm, uint64_t sizeToEncrypt) const;
    void DecryptRecord(std::string password, CmRecord& target, uint32_t algorithm, uint64_t sizeToEncrypt) const;

private:
    struct SmView
    {
    };
    CmRecord(uint8_t* buffer, uint64_t size, SmView);

    // The data bytes the buffer really holds: a header read from a file may claim more.
    uint64_t GetDataBytes() const;
    SmRecordHeader ReadHeader() const;
    void WriteHeader(const SmRecordHeader& header);
    void Allocate(uint64_t size);
    void FreeBuffer();
    void CopyFrom(const CmRecord& other, bool deepCopy);
    void EncryptPartial(const std::string& password, CmRecord& target, uint32_t algorithm,
                        uint64_t sizeToEncrypt) const;
    void DecryptPartial(const std::string& password, CmRecord& target, uint32_t algorithm,
                        uint64_t sizeToEncrypt) const;

    bool m_ownsBuffer = false;
    uint64_t m_allocatedSize = 0;
    uint8_t* m_buffer = nullptr;
    std::list<CmRecord> m_subRecords;
};
} // namespace NmDatabase
