/*
 * Turns version macros into a printable banner, with "0" standing in for each number the build
 * leaves undefined. Definitions must be string literals, as the fallbacks are.
 */
#include "Database/Server/ServerVersion.h"

#ifndef QM_VERSION_MAJOR
#define QM_VERSION_MAJOR "0"
#endif
#ifndef QM_VERSION_MINOR
#define QM_VERSION_MINOR "0"
#endif
#ifndef QM_VERSION_BUILD
#define QM_VERSION_BUILD "0"
#endif
#ifndef QM_VERSION_REVISION
#define QM_VERSION_REVISION "0"
#endif

namespace NmDatabase
{
SmBuildVersion GetBuildVersion()
{
    // __TIME__ is fixed when this source file is compiled, not when the program is linked.
    return {QM_VERSION_MAJOR, QM_VERSION_MINOR, QM_VERSION_BUILD, QM_VERSION_REVISION, __TIME__};
}

std::string MakeVersionBanner(const SmBuildVersion& version)
{
    const std::string revision =
        version.m_revision == "0" ? "Developer version: " + version.m_buildTime : version.m_revision;
    return "version: " + version.m_major + "." + version.m_minor + "." + version.m_build + " (rev: " + revision + ")";
}
} // namespace NmDatabase
