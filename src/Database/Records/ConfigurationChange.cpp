#include "Database/Records/ConfigurationChange.h"

namespace NmDatabase
{
bool SmTableConfigurationChange::Merge(const SmTableConfigurationChange& source)
{
    // Every field is merged; the result tells whether any was present.
    bool any = MergePresent(source.m_description, m_description);
    any = MergePresent(source.m_thirdText, m_thirdText) || any;
    any = MergePresent(source.m_preBufferMode, m_preBufferMode) || any;
    any = MergePresent(source.m_bufferedSpan, m_bufferedSpan) || any;
    any = MergePresent(source.m_firstFlag, m_firstFlag) || any;
    return MergePresent(source.m_secondFlag, m_secondFlag) || any;
}

bool SmBankConfigurationChange::Merge(const SmBankConfigurationChange& source)
{
    bool any = MergePresent(source.m_description, m_description);
    any = MergePresent(source.m_maximumSize, m_maximumSize) || any;
    any = MergePresent(source.m_maximumAge, m_maximumAge) || any;
    any = MergePresent(source.m_schedule, m_schedule) || any;
    any = MergePresent(source.m_archiveInterval, m_archiveInterval) || any;
    return MergePresent(source.m_archiveSettings, m_archiveSettings) || any;
}
} // namespace NmDatabase
