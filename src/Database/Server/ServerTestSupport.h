/*
 * Gives servers under test a scripted facade in place of a real database. Each call of the
 * installed maker hooks the recorder to the server's event queue, stores the configuration, and
 * builds a facade on the one shared script, which the test may then adjust through a callback.
 */
#pragma once

#include "Database/Core/EventQueue.h"
#include "Database/Core/EventTestSupport.h"
#include "Database/Records/DatabaseFacadeMaker.h"

#include "TestSupport/ScriptedDatabaseFacade.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace NmDatabaseTest
{
// Servers started while it lives get a scripted database, and the recorder hears their event
// queue. Declare it before the servers, so it outlives them.
class CmScriptedDatabaseInstall
{
public:
    CmScriptedDatabaseInstall()
        : m_scope(
              [this](NmDatabase::DatabaseConfiguration configuration, NmDatabase::ImEventSink& sink,
                     NmDatabase::ImArchiveScheduleMonitor&, NmDatabase::ImArchiveTaskManager&,
                     NmDatabase::SmRepairInfo&, const std::function<bool()>&)
              {
                  // The reference cast throws std::bad_cast if the sink is not a CmEventQueue.
                  auto& queue = dynamic_cast<NmDatabase::CmEventQueue&>(sink);
                  // Keeps the recorder from being added again when a later call brings the same
                  // queue.
                  if (!queue.IsListenerRegistered(&m_recorder))
                      queue.AddListenerForNewEvents(&m_recorder, false);
                  {
                      std::lock_guard<std::mutex> guard(m_lock);
                      m_configurations.push_back(configuration);
                  }
                  m_script->Record("Make");
                  auto facade = std::make_unique<NmTestSupport::CmScriptedDatabaseFacade>(m_script);
                  if (m_prepare)
                      m_prepare(*facade);
                  return std::unique_ptr<NmDatabase::IDatabaseFacade>(std::move(facade));
              })
    {
    }

    // Returns a copy made under the lock, so a test can read it while another server is starting.
    std::vector<NmDatabase::DatabaseConfiguration> Configurations() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_configurations;
    }

    CmRecordingListener m_recorder;
    // Sets up each scripted database made, before its server uses it.
    std::function<void(NmTestSupport::CmScriptedDatabaseFacade&)> m_prepare;
    std::shared_ptr<NmTestSupport::CmDatabaseScript> m_script = std::make_shared<NmTestSupport::CmDatabaseScript>();

private:
    mutable std::mutex m_lock;
    std::vector<NmDatabase::DatabaseConfiguration> m_configurations;
    // Stays last: it is built after, and destroyed before, the members its lambda reaches through
    // this.
    NmDatabase::CmDatabaseFacadeMakerScope m_scope;
};
} // namespace NmDatabaseTest
