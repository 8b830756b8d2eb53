#pragma once

#include <string>

namespace NmDatabase
{
// What the build says of itself. Revision "0" marks a developer's build, which names its build
// time instead.
struct SmBuildVersion
{
    std::string m_major;
    std::string m_minor;
    std::string m_build;
    std::string m_revision;
    std::string m_buildTime; // hours:minutes:seconds
};

SmBuildVersion GetBuildVersion();
// "version: 1.2.3 (rev: 42)", or "version: 1.2.3 (rev: Developer version: 12:34:56)".
std::string MakeVersionBanner(const SmBuildVersion& version);
} // namespace NmDatabase
