#pragma once

#include "Database/BankDocuments/CacheStreamWriter.h"

#include <cstdint>
#include <string>

namespace NmDatabase
{
// Collects a document in memory, for documents stored in the table database or handed whole to
// the storage's file writer.
class CmBufferStreamWriter : public ImCacheStreamWriter
{
public:
    // Documents reserve this much so that a typical one never reallocates.
    static constexpr uint64_t DocumentReserve = 10240;

    explicit CmBufferStreamWriter(uint64_t reserve);

    void Write(const void* data, uint64_t count) override;
    std::string GetString() const { return m_buffer; }

private:
    std::string m_buffer;
};
} // namespace NmDatabase
