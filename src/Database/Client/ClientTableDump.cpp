#include "Database/Client/ClientTableDump.h"

#include "Database/Client/ClientTransport.h"

#include "Primitives/Common/Error.h"

namespace NmDatabase
{
CmClientTableDumpReader::CmClientTableDumpReader(ImClientTransport& transport, std::string tableName, uint64_t dumpId)
    : m_transport(&transport)
    , m_dumpId(dumpId)
    , m_tableName(std::move(tableName))
{
}

CmClientTableDumpReader::~CmClientTableDumpReader()
{
    Close();
}

void CmClientTableDumpReader::Close()
{
    if (!m_open)
        return;
    try
    {
        m_transport->CloseTableDumpReader(m_tableName, m_dumpId);
        m_open = false;
    }
    catch (const NmError::CmError&)
    {
        // Closing reports nothing.
    }
}

CmClientTableDumpWriter::CmClientTableDumpWriter(ImClientTransport& transport, std::string tableName, uint64_t dumpId)
    : m_transport(&transport)
    , m_dumpId(dumpId)
    , m_tableName(std::move(tableName))
{
}

CmClientTableDumpWriter::~CmClientTableDumpWriter()
{
    Close({}, false);
}

void CmClientTableDumpWriter::Close(const std::string& sourceName, bool discard)
{
    if (!m_open)
        return;
    try
    {
        m_transport->CloseTableDumpWriter(m_tableName, m_dumpId, sourceName, discard);
        m_open = false;
    }
    catch (const NmError::CmError&)
    {
        // Closing reports nothing.
    }
}
} // namespace NmDatabase
