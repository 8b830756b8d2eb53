#pragma once

#include "Database/Records/ConfigurationChange.h"

#include "Primitives/Common/CiString.h"
#include "Primitives/Thread/CriticalSection.h"

#include <map>
#include <string>

namespace NmDatabase
{
// Table configurations kept for tables that are not loaded, by table name without regard to
// letter case, until they are applied. Shared by the master table manager and the configuration
// conversion; every operation holds the helper's lock.
class ImOfflineConfigurationHelper
{
public:
    // Keeps exactly the present fields of `configuration`, replacing an earlier entry.
    virtual void SetOfflineConfiguration(const std::string& tableName,
                                         const SmTableConfigurationChange& configuration) = 0;
    // Merges the kept fields into `configuration`; false when there is no entry or it holds no
    // field.
    virtual bool GetOfflineConfiguration(const std::string& tableName, SmTableConfigurationChange& configuration) = 0;
    virtual void RemoveOfflineConfiguration(const std::string& tableName) = 0;
    virtual ~ImOfflineConfigurationHelper() = default;
};

namespace NmInternal
{
class CmSimpleOfflineConfigurationHelper : public ImOfflineConfigurationHelper
{
public:
    void SetOfflineConfiguration(const std::string& tableName,
                                 const SmTableConfigurationChange& configuration) override;
    bool GetOfflineConfiguration(const std::string& tableName, SmTableConfigurationChange& configuration) override;
    void RemoveOfflineConfiguration(const std::string& tableName) override;

private:
    NmThread::CmCriticalSection m_lock;
    std::map<NmCommon::cistring_t, SmTableConfigurationChange> m_configurations;
};
} // namespace NmInternal
} // namespace NmDatabase
