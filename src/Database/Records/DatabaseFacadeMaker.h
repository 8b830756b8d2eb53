#pragma once

#include "Database/Records/DatabaseConfiguration.h"
#include "Database/Records/IDatabaseFacade.h"

#include <functional>
#include <memory>

namespace NmDatabase
{
class ImArchiveScheduleMonitor;
class ImArchiveTaskManager;
class ImEventSink;
struct SmRepairInfo;

// Builds the database the server starts: from the configuration (its own copy), the event sink,
// the archive schedule monitor's wake-up face, the archive task manager, the repair information
// and the stop query. The database engine installs it; until then there is none and the server
// has no database to start.
class CmDatabaseFacadeMaker
{
public:
    using maker_t = std::function<std::unique_ptr<IDatabaseFacade>(
        DatabaseConfiguration configuration, ImEventSink& eventSink, ImArchiveScheduleMonitor& scheduleNotifier,
        ImArchiveTaskManager& archiveTaskManager, SmRepairInfo& repairInfo, const std::function<bool()>& stopQuery)>;

    static void Inject(maker_t maker);
    static void Clear();
    // Empty while none is installed.
    static maker_t Get();
};

// The maker is installed for as long as the scope lasts.
class CmDatabaseFacadeMakerScope
{
public:
    explicit CmDatabaseFacadeMakerScope(CmDatabaseFacadeMaker::maker_t maker)
    {
        CmDatabaseFacadeMaker::Inject(std::move(maker));
    }
    ~CmDatabaseFacadeMakerScope() { CmDatabaseFacadeMaker::Clear(); }
    CmDatabaseFacadeMakerScope(const CmDatabaseFacadeMakerScope&) = delete;
    CmDatabaseFacadeMakerScope& operator=(const CmDatabaseFacadeMakerScope&) = delete;
};
} // namespace NmDatabase
