#pragma once

#include "Primitives/TimeStamp/TimeStamp.h"

#include <cstdint>
#include <string>

namespace NmDatabase
{
// One archive as deletion planning sees it.
struct SmArchiveTableInfo
{
    std::string m_name;
    // The master table the archive belongs to.
    std::string m_archiveSource;
    NmTimeStamp::CmTimeStamp m_begin;
    uint64_t m_size = 0;
};
} // namespace NmDatabase
