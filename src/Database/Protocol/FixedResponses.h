#pragma once

#include "Database/Protocol/Response.h"

#include "Primitives/TimeStamp/TimeStamp.h"

#include <array>
#include <cstdint>

namespace NmDatabase
{
struct SmTableBankCacheInformation;

// A response whose body is one fixed block, moved in one pass. The block is a plain array of the
// response itself: its address reaches this base before the array is made, which needs no call on it.
class CmWholeResponse : public CmResponse
{
public:
    bool SendResponse(ImBlockingOutputStream& output) override;
    bool ReceiveResponse(ImBlockingInputStream& input) override;

protected:
    CmWholeResponse(uint16_t type, uint8_t* body, size_t size, const char* sendMessage, const char* receiveMessage);

private:
    uint8_t* m_body;
    size_t m_size;
    const char* m_sendMessage;
    const char* m_receiveMessage;
};

// A response whose body is one fixed block that may move in pieces.
class CmFixedIncrementalResponse : public CmIncrementalResponse
{
protected:
    CmFixedIncrementalResponse(uint16_t type, uint8_t* body, size_t size, const char* sendMessage,
                               const char* receiveMessage);

    uint8_t* FixedPart() override { return m_body; }
    size_t FixedSize() const override { return m_size; }
    std::vector<std::string*> VariableParts() override { return {}; }
    std::vector<uint64_t> VariableSizes() const override { return {}; }

private:
    uint8_t* m_body;
    size_t m_size;
};

// Type 1: the server's two version numbers.
class CmResponseVersion : public CmWholeResponse
{
public:
    CmResponseVersion(uint32_t first = 0, uint32_t second = 0);
    uint32_t GetFirst() const;
    uint32_t GetSecond() const;

private:
    uint8_t m_fixed[8]{};
};

// Type 2: success with one value (0, or 0 and 1 for a yes or no).
class CmResponseSuccess : public CmWholeResponse
{
public:
    explicit CmResponseSuccess(uint64_t value = 0);
    uint64_t GetValue() const;

private:
    uint8_t m_fixed[8]{};
};

// Type 4: two values, the result first.
class CmResponseInteger : public CmFixedIncrementalResponse
{
public:
    CmResponseInteger(uint64_t first = 0, uint64_t second = 0);
    uint64_t GetFirst() const;
    uint64_t GetSecond() const;

private:
    uint8_t m_fixed[16]{};
};

// Type 5: up to six time stamps, each marked present or absent.
class CmResponseTimeStamp : public CmFixedIncrementalResponse
{
public:
    static constexpr size_t Count = 6;

    // Null pointers are absent stamps.
    explicit CmResponseTimeStamp(const std::array<const NmTimeStamp::CmTimeStamp*, Count>& stamps = {});
    bool IsPresent(size_t index) const;
    // A received stamp out of the stamp's range: NmTimeStamp::CmTimeError.
    NmTimeStamp::CmTimeStamp GetTimeStamp(size_t index) const;

private:
    uint8_t m_fixed[56]{};
};

// Types 8 and 10: a table handle or a cursor handle.
class CmResponseTable : public CmFixedIncrementalResponse
{
public:
    explicit CmResponseTable(uint32_t handle = 0);
    uint32_t GetHandle() const;

private:
    uint8_t m_fixed[8]{};
};

class CmResponseCursor : public CmFixedIncrementalResponse
{
public:
    explicit CmResponseCursor(uint32_t handle = 0);
    uint32_t GetHandle() const;

private:
    uint8_t m_fixed[8]{};
};

// Type 9: a dump handle.
class CmResponseDump : public CmWholeResponse
{
public:
    explicit CmResponseDump(uint64_t handle = 0);
    uint64_t GetHandle() const;

private:
    uint8_t m_fixed[8]{};
};

// Type 22: one bank's bytes used, still available and held by archive tables.
class CmResponseDiskUsage : public CmWholeResponse
{
public:
    CmResponseDiskUsage(uint64_t used = 0, uint64_t available = 0, uint64_t archived = 0);
    uint64_t GetUsed() const;
    uint64_t GetAvailable() const;
    uint64_t GetArchived() const;

private:
    uint8_t m_fixed[24]{};
};

// Type 25: a table's signing and encryption algorithms (low 16 bits) and size to encrypt (low
// 32 bits).
class CmResponseConfigurationOfTable : public CmWholeResponse
{
public:
    CmResponseConfigurationOfTable();
    explicit CmResponseConfigurationOfTable(const SmTableBankCacheInformation& table);
    uint16_t GetSigningAlgorithm() const;
    uint16_t GetEncryptionAlgorithm() const;
    uint32_t GetSizeToEncrypt() const;

private:
    uint8_t m_fixed[8]{};
};
} // namespace NmDatabase
