#include "Database/Records/OfflineConfigurationHelper.h"

#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase::NmInternal
{
void CmSimpleOfflineConfigurationHelper::SetOfflineConfiguration(const std::string& tableName,
                                                                 const SmTableConfigurationChange& configuration)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    SmTableConfigurationChange kept;
    kept.m_tableName = tableName;
    kept.Merge(configuration);
    m_configurations.erase(NmCommon::cistring_t(tableName));
    m_configurations.emplace(NmCommon::cistring_t(tableName), kept);
}

bool CmSimpleOfflineConfigurationHelper::GetOfflineConfiguration(const std::string& tableName,
                                                                 SmTableConfigurationChange& configuration)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    const auto found = m_configurations.find(NmCommon::cistring_t(tableName));
    return found != m_configurations.end() && configuration.Merge(found->second);
}

void CmSimpleOfflineConfigurationHelper::RemoveOfflineConfiguration(const std::string& tableName)
{
    NmThread::CmCriticalSectionScope scope(m_lock, true);
    m_configurations.erase(NmCommon::cistring_t(tableName));
}
} // namespace NmDatabase::NmInternal
