/*
 * Turns created errors and critical-section activity into events of one shared trace provider.
 * Each writer lays its values out as an array of pointer-and-size fields over locals or the
 * caller's strings, chooses an event class and hands both to the provider. The provider drops the
 * event when that class's enable bit is clear, so the writers need no check of their own.
 */
#include "Primitives/Common/PrimitivesTracing.h"

#include <cstring>

namespace NmThread
{
namespace
{
// The position in this table is the class's enable bit, so the order must follow
// PrimitivesEventClass, and the count passed to the provider must match.
constexpr CmTraceProvider::SmEventClass g_primitivesClasses[] = {{4, 0x2}, {5, 0x1}, {4, 0x1}};

NmPlatform::SmEventDataDescriptor TextField(const char* text)
{
    return {text, static_cast<uint32_t>(std::strlen(text) + 1)};
}
} // namespace

// constexpr, so that the provider below is constant-initialised by every compiler.
constexpr NmPlatform::SmTraceGuid PrimitivesProviderGuid = {
    0x673D9F12, 0x07BD, 0x4C32, {0x99, 0x95, 0xC0, 0x63, 0xA7, 0x00, 0xC9, 0xC4}};

constinit CmTraceProvider g_primitivesTraceProvider(PrimitivesProviderGuid, g_primitivesClasses, 3);

void WriteErrorCreated(const void* error, const std::string& location, const std::string& message,
                       const void* innerError)
{
    const uint64_t errorAddress = reinterpret_cast<uintptr_t>(error);
    const uint64_t innerAddress = reinterpret_cast<uintptr_t>(innerError);
    // Text sizes include the terminating NUL.
    const NmPlatform::SmEventDataDescriptor fields[] = {
        {&errorAddress, sizeof errorAddress},
        {location.c_str(), static_cast<uint32_t>(location.size() + 1)},
        {message.c_str(), static_cast<uint32_t>(message.size() + 1)},
        {&innerAddress, sizeof innerAddress},
    };
    const NmPlatform::SmEventDescriptor descriptor{1, 0, 0, 4, 0, 0, 0x2};
    g_primitivesTraceProvider.Write(PrimitivesClassErrors, descriptor, 4, fields);
}

void WriteSectionEvent(uint16_t id, const void* section, const char* name)
{
    const bool lifetime = id == 100 || id == 101;
    const uint32_t eventClass = lifetime ? PrimitivesClassSectionLifetime : PrimitivesClassSectionUse;
    const uint64_t address = reinterpret_cast<uintptr_t>(section);
    const NmPlatform::SmEventDataDescriptor fields[] = {{&address, sizeof address},
                                                        TextField(name != nullptr ? name : "NULL")};
    // Ids 102 and 105 send the address alone: the name field is still built, but a count of 1
    // leaves it out.
    const bool withName = id != 102 && id != 105;
    const NmPlatform::SmEventDescriptor descriptor{id, 0, 0, static_cast<uint8_t>(lifetime ? 4 : 5), 0, 1, 0x1};
    g_primitivesTraceProvider.Write(eventClass, descriptor, withName ? 2 : 1, fields);
}
} // namespace NmThread
