#pragma once

#include "Database/Tasks/Schedule.h"
#include "Database/Records/Optional.h"

#include "Primitives/File/Directory.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>
#include <string>

namespace NmDatabase
{
// A table configuration as it is applied: the table's name and the settings to change, each
// present or absent. Pre-buffer modes: 0 none, 1 disk, 2 memory.
struct SmTableConfigurationChange
{
    std::string m_tableName;
    optional<std::string> m_description;
    optional<std::string> m_thirdText;
    optional<NmInterface::pre_buffer_mode_t> m_preBufferMode;
    optional<NmTimeStamp::CmTimeSpan> m_bufferedSpan;
    optional<bool> m_firstFlag;
    optional<bool> m_secondFlag;

    // Copies the fields present in `source` (never the name); true when any was present.
    bool Merge(const SmTableConfigurationChange& source);
};

// What archiving of a bank copies where, and how long it waits.
struct SmArchiveSettings
{
    NmFile::CmDirectory m_firstDirectory;
    NmFile::CmDirectory m_secondDirectory;
    bool m_archiveFlag = false;
    NmTimeStamp::CmTimeSpan m_archiveDelay;
};

// A bank configuration as it is applied: the bank's id (its path) and the settings to change.
struct SmBankConfigurationChange
{
    std::string m_bankId;
    optional<std::string> m_description;
    optional<uint64_t> m_maximumSize;
    optional<NmTimeStamp::CmTimeSpan> m_maximumAge;
    optional<NmSchedule::CmSchedule> m_schedule;
    optional<NmTimeStamp::CmTimeSpan> m_archiveInterval;
    optional<SmArchiveSettings> m_archiveSettings;

    // Copies the fields present in `source` (never the id); true when any was present.
    bool Merge(const SmBankConfigurationChange& source);
};
} // namespace NmDatabase
