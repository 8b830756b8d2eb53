#pragma once

#include <cstdint>
#include <string>

namespace NmDatabase
{
class ImClientTransport;

// A table dump the connection opened on the server, named by its table and the full 64-bit
// identifier the server gave. Closing reports nothing: a failure leaves it open. Destroying an
// open dump closes it; a writer so closed with an empty text and false.
class CmClientTableDumpReader
{
public:
    CmClientTableDumpReader(ImClientTransport& transport, std::string tableName, uint64_t dumpId);
    ~CmClientTableDumpReader();
    CmClientTableDumpReader(const CmClientTableDumpReader&) = delete;
    CmClientTableDumpReader& operator=(const CmClientTableDumpReader&) = delete;

    void Close();
    bool IsOpen() const { return m_open; }
    uint64_t GetDumpId() const { return m_dumpId; }
    const std::string& GetTableName() const { return m_tableName; }

private:
    ImClientTransport* m_transport;
    bool m_open = true;
    uint64_t m_dumpId;
    std::string m_tableName;
};

class CmClientTableDumpWriter
{
public:
    CmClientTableDumpWriter(ImClientTransport& transport, std::string tableName, uint64_t dumpId);
    ~CmClientTableDumpWriter();
    CmClientTableDumpWriter(const CmClientTableDumpWriter&) = delete;
    CmClientTableDumpWriter& operator=(const CmClientTableDumpWriter&) = delete;

    // Both go to the server's close unchanged.
    void Close(const std::string& sourceName, bool discard);
    bool IsOpen() const { return m_open; }
    uint64_t GetDumpId() const { return m_dumpId; }
    const std::string& GetTableName() const { return m_tableName; }

private:
    ImClientTransport* m_transport;
    bool m_open = true;
    uint64_t m_dumpId;
    std::string m_tableName;
};
} // namespace NmDatabase
