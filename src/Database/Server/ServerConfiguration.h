#pragma once

#include "Database/Records/DatabaseConfiguration.h"
#include "Database/Records/ServerParameters.h"
#include "Database/Server/SocketWorkerLimits.h"

#include "Primitives/TimeStamp/TimeSpan.h"

#include <cstdint>
#include <map>
#include <string>

namespace NmDatabase
{
// The server's event log: no file while the directory is empty. The selector and the list are
// the logger's trace mode and trace flags.
struct SmEventLogSettings
{
    std::string m_directory;
    std::string m_baseName;
    uint64_t m_maximumFiles = 30;
    uint64_t m_maximumFileSize = 10485760;
    uint64_t m_eventSelector = 0;
    std::string m_list;
};

// The socket road for remote clients; off unless enabled. Port 0 binds any free port; an empty
// certificate means no TLS. The authentication methods are a bit mask.
struct SmSocketServerSettings
{
    bool m_enabled = false;
    uint64_t m_receiveBufferSize = 1048576;
    uint64_t m_sendBufferSize = 1048576;
    uint16_t m_port = 0;
    uint16_t m_authenticationMethods = 1;
    std::string m_certificate;
    // How many connections, authenticated or not, and for how long.
    SmSocketWorkerLimits m_limits;
};

// The database server's settings, copied as a whole. The fields the server does not read itself
// go unchanged into the database's configuration.
struct SmServerConfiguration
{
    SmServerConfiguration();
    // Back to the defaults.
    void Reset();

    SmTableSplitSettings m_monitorTimes;
    SmThreadPoolSettings m_threadPools;
    NmTimeStamp::CmTimeSpan m_diskSpaceCheckInterval;
    uint64_t m_firstSize = 0;
    uint64_t m_secondSize = 0;
    // The database's own settings; the server reads only the open-file limit (m_serverValue).
    SmServerParameters m_databaseSettings;
    uint64_t m_databaseNumber = 0;
    uint32_t m_databaseFlag = 1;
    SmEventLogSettings m_eventLog;
    // How long Stop waits for direct connections to close, and how often it looks.
    uint32_t m_stopWaitMilliseconds = 0;
    uint32_t m_stopPollMilliseconds = 1;
    bool m_failFast = false;
    SmSocketServerSettings m_socketServer;
    std::string m_databaseText;
    std::map<std::string, std::string> m_databaseProperties;
};
} // namespace NmDatabase
