#pragma once

#include "Database/Core/ITableReadCursor.h"

namespace NmTestSupport
{
// Another table read cursor behind the face of a client's cursor, which reports no change
// count: a reader over it may keep nothing it found past the operation that found it.
class CmUncountedTableReadCursor final : public NmDatabase::NmInterface::ImTableReadCursor
{
    using SmRecordRequest = NmDatabase::SmRecordRequest;

public:
    explicit CmUncountedTableReadCursor(NmDatabase::NmInterface::ImTableReadCursor& inner)
        : m_inner(inner)
    {
    }
#define QM_FORWARD(Result, Name, Parameters, Arguments)                                                                \
    Result Name Parameters override                                                                                    \
    {                                                                                                                  \
        return m_inner.Name Arguments;                                                                                 \
    }
    QM_TABLE_READ_CURSOR_OPERATIONS(QM_FORWARD)
#undef QM_FORWARD

private:
    NmDatabase::NmInterface::ImTableReadCursor& m_inner;
};
} // namespace NmTestSupport
