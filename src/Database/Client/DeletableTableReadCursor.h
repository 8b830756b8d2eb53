#pragma once

#include "Database/Core/ITableReadCursor.h"

#include <memory>
#include <vector>

namespace NmDatabase
{
namespace NmInterface
{
// A read cursor handed to a caller who deletes it when done.
class ImDeletableTableReadCursor : public ImTableReadCursor
{
public:
    virtual ~ImDeletableTableReadCursor() = default;
};
} // namespace NmInterface

// Makes the cursor that reads several tables' cursors as one; the cursors stay the caller's.
class ImMergeTableReadCursorFactory
{
public:
    virtual std::unique_ptr<NmInterface::ImDeletableTableReadCursor> Create(
        const std::vector<NmInterface::ImTableReadCursor*>& cursors) = 0;

protected:
    ~ImMergeTableReadCursorFactory() = default;
};
} // namespace NmDatabase
