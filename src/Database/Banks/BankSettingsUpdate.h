#pragma once

#include "Database/Tasks/Schedule.h"
#include "Database/Records/Optional.h"
#include "Primitives/File/Directory.h"
#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>
#include <string>

namespace NmDatabase
{
// Where a bank's archive copies go; the own directory is always the bank's.
struct SmBankArchiveLink
{
    NmFile::CmDirectory m_ownDirectory;
    NmFile::CmDirectory m_linkedDirectory;
    bool m_flag = false;
    uint64_t m_value = 0;
};

// New settings for the bank at a path; absent fields stay as they are.
struct SmBankSettingsUpdate
{
    std::string m_path;
    optional<std::string> m_description;
    // Bytes.
    optional<uint64_t> m_maximumSize;
    optional<NmTimeStamp::CmTimeSpan> m_maximumAge;
    optional<NmSchedule::CmSchedule> m_archiveSchedule;
    optional<NmTimeStamp::CmTimeSpan> m_archiveSpan;
    optional<SmBankArchiveLink> m_archiveLink;

    bool HasAnyField() const
    {
        return m_description.has_value() || m_maximumSize.has_value() || m_maximumAge.has_value() ||
               m_archiveSchedule.has_value() || m_archiveSpan.has_value() || m_archiveLink.has_value();
    }
    // The fields present in `newer` replace those here.
    void Merge(const SmBankSettingsUpdate& newer)
    {
        MergePresent(newer.m_description, m_description);
        MergePresent(newer.m_maximumSize, m_maximumSize);
        MergePresent(newer.m_maximumAge, m_maximumAge);
        MergePresent(newer.m_archiveSchedule, m_archiveSchedule);
        MergePresent(newer.m_archiveSpan, m_archiveSpan);
        MergePresent(newer.m_archiveLink, m_archiveLink);
    }
};
} // namespace NmDatabase
