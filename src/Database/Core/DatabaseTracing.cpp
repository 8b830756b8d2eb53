/*
 * Writes the database engine's trace events: operations, table use, authentication and workers.
 * Each writer lists its fields as address and size, fills an event descriptor and passes both to
 * one shared provider under an event class. Registration is added and removed under one lock. The
 * field arrays point at parameters and locals, so they hold only for the length of the call.
 */
#include "Database/Core/DatabaseTracing.h"

#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/CriticalSectionScope.h"

#include <cstring>

namespace NmDatabase
{
namespace
{
// Each pair repeats the level and keyword, the fourth and last numbers, of the descriptors written
// under that class: {4, 0x4} is table use, {4, 0x10} and {2, 0x10} authentication, {4, 0x8}
// workers and {5, 0x1} operations. A change has to be made in both places.
constexpr NmThread::CmTraceProvider::SmEventClass g_databaseClasses[] = {
    {4, 0x4}, {4, 0x10}, {2, 0x10}, {4, 0x8}, {5, 0x1}};

NmThread::CmCriticalSection& TracingInitSection()
{
    // Built on first use, so it is ready even when registration is called while other globals are
    // still being set up.
    static NmThread::CmCriticalSection section("DatabaseTracingInit");
    return section;
}

// The size counts the closing zero, so "abc" takes 4 bytes. Null is written as the text "NULL", so
// the field is never missing. The text is not copied here and must outlive the write.
NmPlatform::SmEventDataDescriptor TextField(const char* text)
{
    const char* written = text != nullptr ? text : "NULL";
    return {written, static_cast<uint32_t>(std::strlen(written) + 1)};
}
} // namespace

constexpr NmPlatform::SmTraceGuid DatabaseProviderGuid = {
    0xD5B833B8, 0x2262, 0x4989, {0xB0, 0x15, 0x2D, 0xB8, 0x98, 0x5D, 0x79, 0x3D}};

// constinit makes the compiler refuse a provider that would need setting up at run time, so no
// start-up order matters. The 5 is the number of entries in g_databaseClasses and must follow it.
constinit NmThread::CmTraceProvider g_databaseTraceProvider(DatabaseProviderGuid, g_databaseClasses, 5);

void RegisterDatabaseTracing()
{
    // The same section guards removal, so adding and removing registrations cannot overlap.
    NmThread::CmCriticalSectionScope scope(TracingInitSection(), true);
    g_databaseTraceProvider.AddRegistration();
}

void UnregisterDatabaseTracing()
{
    NmThread::CmCriticalSectionScope scope(TracingInitSection(), true);
    g_databaseTraceProvider.RemoveRegistration();
}

void WriteOperationStart(uint64_t identity, const char* operation, const std::array<int32_t, 3>& ids,
                         const std::array<const char*, 3>& texts)
{
    // The order of the fields is the layout a reader of the event sees. The 8 passed to Write must
    // match their number.
    const NmPlatform::SmEventDataDescriptor fields[] = {
        {&identity, sizeof identity}, TextField(operation), {&ids[0], sizeof ids[0]}, {&ids[1], sizeof ids[1]},
        {&ids[2], sizeof ids[2]},     TextField(texts[0]),  TextField(texts[1]),      TextField(texts[2])};
    // Event 200 with opcode 1 for the start. The stop is 201 with opcode 2, under the same task 3,
    // level 5 and keyword 0x1.
    const NmPlatform::SmEventDescriptor descriptor{200, 0, 0, 5, 1, 3, 0x1};
    g_databaseTraceProvider.Write(DatabaseClassOperations, descriptor, 8, fields);
}

// Repeats the identity, operation and ids of the start, by which the two can be matched, and
// leaves out the three texts.
void WriteOperationStop(uint64_t identity, const char* operation, const std::array<int32_t, 3>& ids)
{
    const NmPlatform::SmEventDataDescriptor fields[] = {{&identity, sizeof identity},
                                                        TextField(operation),
                                                        {&ids[0], sizeof ids[0]},
                                                        {&ids[1], sizeof ids[1]},
                                                        {&ids[2], sizeof ids[2]}};
    const NmPlatform::SmEventDescriptor descriptor{201, 0, 0, 5, 2, 3, 0x1};
    g_databaseTraceProvider.Write(DatabaseClassOperations, descriptor, 5, fields);
}

void WriteTableUse(bool opening, bool starting, const std::string& name, uint64_t identity)
{
    // Returns before the name is measured and the fields are built when nobody listens to this
    // class.
    if (!g_databaseTraceProvider.IsEnabled(DatabaseClassTables))
        return;
    const NmPlatform::SmEventDataDescriptor fields[] = {TextField(name.c_str()), {&identity, sizeof identity}};
    // Opening gives 100 for the start and 101 for the end, otherwise it is 102 and 103. The task
    // changes along with it, 4 or 5.
    const auto id = static_cast<uint16_t>((opening ? 100 : 102) + (starting ? 0 : 1));
    const NmPlatform::SmEventDescriptor descriptor{
        id, 0, 0, 4, static_cast<uint8_t>(starting ? 1 : 2), static_cast<uint16_t>(opening ? 4 : 5), 0x4};
    g_databaseTraceProvider.Write(DatabaseClassTables, descriptor, 2, fields);
}

namespace
{
// Events of a socket connection: the identity, then the peer.
void WritePeerEvent(uint32_t eventClass, const NmPlatform::SmEventDescriptor& descriptor, uint64_t identity,
                    const SmTracePeer& peer)
{
    // Widened from a flag to a 32-bit number, so the field takes 4 bytes in the event.
    const uint32_t remote = peer.remote ? 1 : 0;
    const NmPlatform::SmEventDataDescriptor fields[] = {{&identity, sizeof identity},
                                                        {&remote, sizeof remote},
                                                        {&peer.port, sizeof peer.port},
                                                        TextField(peer.address),
                                                        TextField(peer.hostName)};
    g_databaseTraceProvider.Write(eventClass, descriptor, 5, fields);
}
} // namespace

// Acceptance is event 111 at level 4, refusal 112 at level 2. They go to separate event classes,
// so refusals can be traced without the accepted ones.
void WriteAuthentication(bool accepted, uint64_t identity, const SmTracePeer& peer)
{
    WritePeerEvent(
        accepted ? DatabaseClassAuthentication : DatabaseClassAuthenticationFail,
        {static_cast<uint16_t>(accepted ? 111 : 112), 0, 0, static_cast<uint8_t>(accepted ? 4 : 2), 2, 6, 0x10},
        identity, peer);
}

// Builds its own fields instead of using WritePeerEvent, because the method and mask stand between
// the identity and the peer. That makes seven fields, the two extra ones 2 bytes each.
void WriteUnsupportedMethod(uint64_t identity, uint16_t method, uint16_t mask, const SmTracePeer& peer)
{
    const uint32_t remote = peer.remote ? 1 : 0;
    const NmPlatform::SmEventDataDescriptor fields[] = {
        {&identity, sizeof identity},   {&method, sizeof method}, {&mask, sizeof mask},    {&remote, sizeof remote},
        {&peer.port, sizeof peer.port}, TextField(peer.address),  TextField(peer.hostName)};
    const NmPlatform::SmEventDescriptor descriptor{114, 0, 0, 2, 2, 6, 0x10};
    // Counts as a failed authentication: same event class, level 2 and keyword 0x10 as a refusal,
    // told apart by the id 114.
    g_databaseTraceProvider.Write(DatabaseClassAuthenticationFail, descriptor, 7, fields);
}

// Event 120 with opcode 1 when the worker starts and 121 with opcode 2 when it ends, both under
// task 7.
void WriteWorker(bool starting, uint64_t identity, const SmTracePeer& peer)
{
    WritePeerEvent(
        DatabaseClassWorkers,
        {static_cast<uint16_t>(starting ? 120 : 121), 0, 0, 4, static_cast<uint8_t>(starting ? 1 : 2), 7, 0x8},
        identity, peer);
}
} // namespace NmDatabase
