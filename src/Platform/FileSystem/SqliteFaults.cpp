/*
 * Keeps a process-wide list of injected read-only opens, keyed by exact path; tests fill it
 * through InjectReadOnly and the file layer takes one entry per matching open.
 */
#include "Platform/FileSystem/SqliteFaults.h"

#include "Platform/Seam/FaultList.h"

namespace NmPlatform
{
namespace
{
CmFaultList<std::string, bool>& ReadOnlyOpens()
{
    static CmFaultList<std::string, bool> faults;
    return faults;
}
} // namespace

void CmSqliteFaults::InjectReadOnly(const std::string& path, uint32_t count, uint32_t skip)
{
    ReadOnlyOpens().Inject(path, true, count, skip);
}

void CmSqliteFaults::Clear()
{
    ReadOnlyOpens().Clear();
}

bool CmSqliteFaults::TakeReadOnly(const std::string& path)
{
    return ReadOnlyOpens().Take(path).has_value();
}
} // namespace NmPlatform
