#include "Database/Core/Tables/Table.h"

#include "Database/Core/DatabaseError.h"

#include "Primitives/Common/Location.h"

namespace NmDatabase
{
namespace
{
// Dumps and archive runs of a table are not built yet: each refuses with the table's error.
[[noreturn]] void Unavailable(const std::string& location, const std::string& name)
{
    throw CmTableError(location, "Dumps and archives of table '" + name + "' are not available!", 27);
}
} // namespace

void CmTable::DeactivateDumps()
{
}

bool CmTable::HasDumpReader() const
{
    return m_dumpReader != nullptr;
}

bool CmTable::HasDumpWriter() const
{
    return m_dumpWriter != nullptr;
}

bool CmTable::ArchiveFrom(ImTable&, ImArchiveProgressCallback&)
{
    Unavailable(QM_LOCATION, GetName());
}

void CmTable::ArchiveWithPruningFrom(ImTable&, ImArchiveProgressCallback&, const SmPruningSettings&, const std::string&)
{
    Unavailable(QM_LOCATION, GetName());
}

void CmTable::CloseDumpReader(dump_handle_t)
{
    Unavailable(QM_LOCATION, GetName());
}

bool CmTable::CloseDumpWriter(dump_handle_t, bool)
{
    Unavailable(QM_LOCATION, GetName());
}

NmInterface::ImTable::dump_handle_t CmTable::OpenDumpWriter()
{
    Unavailable(QM_LOCATION, GetName());
}

NmInterface::ImTable::dump_handle_t CmTable::OpenDumpReader()
{
    Unavailable(QM_LOCATION, GetName());
}

uint64_t CmTable::GetNumberOfChunks(dump_handle_t)
{
    Unavailable(QM_LOCATION, GetName());
}

bool CmTable::GetNextChunk(dump_handle_t, CmChunk&)
{
    Unavailable(QM_LOCATION, GetName());
}

void CmTable::PutNextChunk(dump_handle_t, CmChunk&)
{
    Unavailable(QM_LOCATION, GetName());
}
} // namespace NmDatabase
