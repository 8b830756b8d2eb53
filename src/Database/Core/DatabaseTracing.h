#pragma once

#include "Primitives/Common/TraceProvider.h"

#include <array>
#include <cstdint>
#include <string>

// The database trace provider {D5B833B8-2262-4989-B015-2DB8985D793D}: table use (100 to 103),
// authentication (111, 112, 114), socket workers (120, 121) and the server client's operations
// (200 on entry, 201 on normal exit). It is silent until a server takes a registration and a
// trace session enables it; a disabled event costs one relaxed load.
namespace NmDatabase
{
enum DatabaseEventClass : uint32_t
{
    DatabaseClassTables = 0,             // level 4, keyword 0x4
    DatabaseClassAuthentication = 1,     // level 4, keyword 0x10
    DatabaseClassAuthenticationFail = 2, // level 2, keyword 0x10
    DatabaseClassWorkers = 3,            // level 4, keyword 0x8
    DatabaseClassOperations = 4          // level 5, keyword 0x1
};

extern const NmPlatform::SmTraceGuid DatabaseProviderGuid;
extern NmThread::CmTraceProvider g_databaseTraceProvider;

// Take and give back one registration, counted under the "DatabaseTracingInit" section.
void RegisterDatabaseTracing();
void UnregisterDatabaseTracing();

// One operation of a server client: its identity, qualified name, three identifiers (-1 unused)
// and, on entry, three texts (null is written as "NULL").
void WriteOperationStart(uint64_t identity, const char* operation, const std::array<int32_t, 3>& ids,
                         const std::array<const char*, 3>& texts);
void WriteOperationStop(uint64_t identity, const char* operation, const std::array<int32_t, 3>& ids);

// A table's open (task 4) or close (task 5), as it starts (opcode 1) and ends (opcode 2): events
// 100 to 103 with the table's name and identity.
void WriteTableUse(bool opening, bool starting, const std::string& name, uint64_t identity);

// The peer of a socket connection as its trace events carry it; "NULL" texts and zero flag and
// port when there is none.
struct SmTracePeer
{
    const char* address = nullptr;
    const char* hostName = nullptr;
    uint16_t port = 0;
    bool remote = false;
};

// Authentication of a connection: 111 accepted, 112 refused; 114 a method outside the mask.
void WriteAuthentication(bool accepted, uint64_t identity, const SmTracePeer& peer);
void WriteUnsupportedMethod(uint64_t identity, uint16_t method, uint16_t mask, const SmTracePeer& peer);
// A socket worker's thread: 120 as it starts, 121 as it ends.
void WriteWorker(bool starting, uint64_t identity, const SmTracePeer& peer);

inline bool IsOperationTracingEnabled()
{
    return g_databaseTraceProvider.IsEnabled(DatabaseClassOperations);
}
} // namespace NmDatabase
