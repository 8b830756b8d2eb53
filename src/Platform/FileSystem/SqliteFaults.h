#pragma once

#include "Platform/Seam/SeamScope.h"

#include <cstdint>
#include <string>

// The test seam of the SQLite file layer (SqliteVfs.h). The engine reports a database file
// read-only when the system would not let it open the file for writing, as while a scanner
// holds it; tests run as root, where file modes cannot cause that, so they ask for it here.
// Safe from any thread; with nothing injected an open costs one atomic load.
namespace NmPlatform
{
class CmSqliteFaults
{
public:
    // After `skip` opens that go ahead, the next `count` opens of the database file at exactly
    // `path` open it for reading only. Every connection opens its file once as its main
    // database and once more for each schema it attaches the file under.
    static void InjectReadOnly(const std::string& path, uint32_t count, uint32_t skip = 0);
    static void Clear();

    // Used by the file layer: whether this open of `path` is to be read-only (one used up).
    static bool TakeReadOnly(const std::string& path);
};

using CmSqliteFaultScope = CmSeamScope<CmSqliteFaults>;
} // namespace NmPlatform
