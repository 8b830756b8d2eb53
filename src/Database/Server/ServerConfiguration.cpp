#include "Database/Server/ServerConfiguration.h"

namespace NmDatabase
{
namespace
{
// The server's own storage defaults, which differ from the engine's: larger blocks, small
// preallocation for the second and third column groups, and room for 2048 open files.
SmServerParameters ServerDatabaseSettings()
{
    SmServerParameters settings;
    settings.m_maxBlockDataSize = 0x1000000;
    settings.m_maxRecordsPerBlock = 0x1000000;
    settings.m_truncateBlockFiles = true;
    settings.m_preallocateBlockFiles = true;
    settings.m_blockPreallocationSize[0] = 0x1000000;
    settings.m_blockPreallocationSize[1] = 65536;
    settings.m_blockPreallocationSize[2] = 4194304;
    settings.m_serverValue = 2048;
    for (auto& sizes : settings.m_blockStreamSizes)
        sizes = {};
    settings.m_indexReadSize = 0;
    settings.m_indexWriteSize = 0;
    settings.m_serverSizes[0] = 0;
    settings.m_serverSizes[1] = 0;
    return settings;
}
} // namespace

SmServerConfiguration::SmServerConfiguration()
{
    Reset();
}

void SmServerConfiguration::Reset()
{
    m_monitorTimes = SmTableSplitSettings();
    m_threadPools = SmThreadPoolSettings();
    m_diskSpaceCheckInterval = NmTimeStamp::CmTimeSpan(0, 0, 0, 10);
    m_firstSize = 1073741824;
    m_secondSize = 5368709120;
    m_databaseSettings = ServerDatabaseSettings();
    m_databaseNumber = 0;
    m_databaseFlag = 1;
    m_eventLog = SmEventLogSettings();
    m_stopWaitMilliseconds = 0;
    m_stopPollMilliseconds = 1;
    m_failFast = false;
    m_socketServer = SmSocketServerSettings();
    m_databaseText.clear();
    m_databaseProperties.clear();
}
} // namespace NmDatabase
