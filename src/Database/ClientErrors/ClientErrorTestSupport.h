#pragma once

#include "Database/ClientErrors/ClientError.h"

#include <cstdint>

namespace NmDatabaseTest
{
// The code of a client error of any of the six classes; all bits set for any other error.
inline uint32_t ClientErrorCode(const NmError::CmError& error)
{
    using namespace NmDatabase;
    if (const auto* e = dynamic_cast<const CmClientTableReadCursorError*>(&error))
        return e->GetErrorCode();
    if (const auto* e = dynamic_cast<const CmClientTableWriteCursorError*>(&error))
        return e->GetErrorCode();
    if (const auto* e = dynamic_cast<const CmClientTableError*>(&error))
        return e->GetErrorCode();
    if (const auto* e = dynamic_cast<const CmClientTableDumpReaderError*>(&error))
        return e->GetErrorCode();
    if (const auto* e = dynamic_cast<const CmClientTableDumpWriterError*>(&error))
        return e->GetErrorCode();
    if (const auto* e = dynamic_cast<const CmClientConnectionError*>(&error))
        return e->GetErrorCode();
    return 0xFFFFFFFF;
}
} // namespace NmDatabaseTest
