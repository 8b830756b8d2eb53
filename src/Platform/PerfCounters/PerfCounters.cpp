/*
 * Keeps performance counter providers, their counter sets and the instances in process memory, and
 * lets tests read them back. A provider is started first, then given counter sets, in which
 * instances are created and their values set. The calls share one table guarded by one mutex, and
 * look up provider, set and instance anew under it. Calls on providers and instances first ask the
 * fault list whether they are to fail, before touching the table. Failures come back as system
 * error codes, except in PerfCreateInstance, which returns null and sets the last error.
 */
#include "Platform/PerfCounters/PerfCounters.h"

#include "Platform/LastError/LastError.h"
#include "Platform/PerfCounters/PerfCounterFaults.h"

#include <algorithm>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>

namespace NmPlatform
{
namespace
{
// Extends the block the caller sees: callers hold a pointer to the base part, while name and
// values stay behind it for the readings.
struct SmInstance : SmPerfCounterSetInstance
{
    std::u16string name;
    std::map<uint32_t, uint64_t> values;
};

struct SmCounterSet
{
    SmPerfCounterSetInfo info;
    std::vector<SmPerfCounterInfo> counters;
    // Instances are owned through pointers, so a block keeps its address while others come and go
    // or its set is moved.
    std::list<std::unique_ptr<SmInstance>> instances;
};

struct SmProvider
{
    SmPerfGuid guid;
    std::list<SmCounterSet> counterSets;
};

struct SmProviders
{
    std::mutex lock;
    std::map<PerfProviderHandle, SmProvider> running;
    // Counts up with each start, so the first handle is 1 and stopping a provider does not free
    // its number for the next one.
    PerfProviderHandle last = 0;
};

SmProviders& Providers()
{
    static SmProviders providers;
    return providers;
}

// The caller must hold the lock, and may use the result only while holding it, since another
// thread could stop the provider.
SmProvider* Find(SmProviders& providers, PerfProviderHandle handle)
{
    const auto found = providers.running.find(handle);
    return found == providers.running.end() ? nullptr : &found->second;
}

SmCounterSet* FindSet(SmProvider& provider, const SmPerfGuid& guid)
{
    for (SmCounterSet& set : provider.counterSets)
    {
        if (set.info.counterSetGuid == guid)
            return &set;
    }
    return nullptr;
}

// The set and the position of an instance block of the provider, or null when it is none of its.
SmCounterSet* FindInstance(SmProvider& provider, const SmPerfCounterSetInstance* instance,
                           std::list<std::unique_ptr<SmInstance>>::iterator& position)
{
    // Only addresses are compared. The caller's pointer is never read, so null or a foreign block
    // is simply not found. The position is meaningful only when a set is returned.
    for (SmCounterSet& set : provider.counterSets)
    {
        position = std::find_if(set.instances.begin(), set.instances.end(),
                                [instance](const std::unique_ptr<SmInstance>& own) { return own.get() == instance; });
        if (position != set.instances.end())
            return &set;
    }
    return nullptr;
}
} // namespace

uint32_t PerfStartProviderEx(const SmPerfGuid* providerGuid, const SmPerfProviderContext* context,
                             PerfProviderHandle* provider)
{
    if (providerGuid == nullptr || provider == nullptr ||
        (context != nullptr && context->contextSize < sizeof(SmPerfProviderContext)))
        return ErrorInvalidParameter;
    // Arguments are checked before the fault is taken, so an invalid start does not use up an
    // injected failure. The calls below take the fault first.
    if (const uint32_t code = CmPerfCounterFaults::Take(EmPerfCall::StartProvider); code != 0)
        return code;
    SmProviders& providers = Providers();
    std::lock_guard guard(providers.lock);
    *provider = ++providers.last;
    providers.running[*provider] = SmProvider{*providerGuid, {}};
    return ErrorSuccess;
}

// Registers a set from one block: the description with its counters directly behind. The size is
// checked against the description before subtracting, so the difference cannot wrap, and the space
// left is divided by the counter size instead of multiplying numCounters, so a huge count cannot
// overflow.
uint32_t PerfSetCounterSetInfo(PerfProviderHandle provider, const SmPerfCounterSetInfo* info, uint32_t size)
{
    if (const uint32_t code = CmPerfCounterFaults::Take(EmPerfCall::SetCounterSetInfo); code != 0)
        return code;
    SmProviders& providers = Providers();
    std::lock_guard guard(providers.lock);
    SmProvider* own = Find(providers, provider);
    if (own == nullptr)
        return ErrorInvalidHandle;
    // The counters follow the set's description; their number is checked against the size given
    // before any is read.
    if (info == nullptr || size < sizeof *info || info->numCounters == 0 ||
        (size - sizeof *info) / sizeof(SmPerfCounterInfo) < info->numCounters || !(info->providerGuid == own->guid))
        return ErrorInvalidParameter;
    // A set may be registered once per provider; two providers may each have one with the same
    // GUID.
    if (FindSet(*own, info->counterSetGuid) != nullptr)
        return ErrorAlreadyExists;
    SmCounterSet set{*info, std::vector<SmPerfCounterInfo>(info->numCounters), {}};
    // Copied, so the caller's block is not needed after the call, and the counters behind it need
    // no particular alignment.
    std::memcpy(set.counters.data(), reinterpret_cast<const uint8_t*>(info) + sizeof *info,
                set.counters.size() * sizeof(SmPerfCounterInfo));
    // Checked on the local copy before it is added, so a refused set leaves the provider
    // unchanged. Counters are 4 or 8 bytes wide.
    for (const SmPerfCounterInfo& counter : set.counters)
    {
        if (counter.size != 4 && counter.size != 8)
            return ErrorInvalidParameter;
    }
    own->counterSets.push_back(std::move(set));
    return ErrorSuccess;
}

// The returned block stays owned by the set and valid until PerfDeleteInstance or PerfStopProvider
// removes it.
SmPerfCounterSetInstance* PerfCreateInstance(PerfProviderHandle provider, const SmPerfGuid* counterSet,
                                             const char16_t* name, uint32_t id)
{
    // Each failure goes through here, so null always comes with a last error. Success does not
    // touch the last error.
    const auto fail = [](uint32_t code) -> SmPerfCounterSetInstance*
    {
        SetLastError(code);
        return nullptr;
    };
    if (const uint32_t code = CmPerfCounterFaults::Take(EmPerfCall::CreateInstance); code != 0)
        return fail(code);
    if (counterSet == nullptr || name == nullptr)
        return fail(ErrorInvalidParameter);
    SmProviders& providers = Providers();
    std::lock_guard guard(providers.lock);
    SmProvider* own = Find(providers, provider);
    if (own == nullptr)
        return fail(ErrorInvalidHandle);
    SmCounterSet* set = FindSet(*own, *counterSet);
    if (set == nullptr)
        return fail(ErrorNotFound);
    const std::u16string text(name);
    // Only id and name together must be unique: the same name with another id is accepted.
    for (const auto& instance : set->instances)
    {
        if (instance->instanceId == id && instance->name == text)
            return fail(ErrorAlreadyExists);
    }
    auto instance = std::make_unique<SmInstance>();
    instance->counterSetGuid = *counterSet;
    instance->instanceId = id;
    // In bytes and with the terminating zero: a name of three characters takes (3 + 1) * 2 = 8.
    instance->instanceNameSize = static_cast<uint32_t>((text.size() + 1) * sizeof(char16_t));
    instance->instanceNameOffset = sizeof(SmPerfCounterSetInstance);
    instance->size = instance->instanceNameOffset + instance->instanceNameSize;
    instance->name = text;
    // Each counter starts at 0, so readings list it even before a value is set.
    for (const SmPerfCounterInfo& counter : set->counters)
        instance->values[counter.counterId] = 0;
    set->instances.push_back(std::move(instance));
    return set->instances.back().get();
}

// Replaces the stored value rather than adding to it. The instance must belong to the given
// provider, and the counter id to the instance's set.
uint32_t PerfSetULongCounterValue(PerfProviderHandle provider, SmPerfCounterSetInstance* instance, uint32_t counterId,
                                  uint32_t value)
{
    if (const uint32_t code = CmPerfCounterFaults::Take(EmPerfCall::SetULongCounterValue); code != 0)
        return code;
    SmProviders& providers = Providers();
    std::lock_guard guard(providers.lock);
    SmProvider* own = Find(providers, provider);
    if (own == nullptr)
        return ErrorInvalidHandle;
    std::list<std::unique_ptr<SmInstance>>::iterator position;
    const SmCounterSet* set = FindInstance(*own, instance, position);
    if (set == nullptr)
        return ErrorInvalidParameter;
    const auto counter = std::find_if(set->counters.begin(), set->counters.end(),
                                      [counterId](const SmPerfCounterInfo& c) { return c.counterId == counterId; });
    if (counter == set->counters.end())
        return ErrorNotFound;
    // Only 4-byte counters take a 32-bit value; an 8-byte one is refused and keeps its value.
    if (counter->size != 4)
        return ErrorInvalidParameter;
    (*position)->values[counterId] = value;
    return ErrorSuccess;
}

uint32_t PerfDeleteInstance(PerfProviderHandle provider, SmPerfCounterSetInstance* instance)
{
    if (const uint32_t code = CmPerfCounterFaults::Take(EmPerfCall::DeleteInstance); code != 0)
        return code;
    SmProviders& providers = Providers();
    std::lock_guard guard(providers.lock);
    SmProvider* own = Find(providers, provider);
    if (own == nullptr)
        return ErrorInvalidHandle;
    std::list<std::unique_ptr<SmInstance>>::iterator position;
    SmCounterSet* set = FindInstance(*own, instance, position);
    if (set == nullptr)
        return ErrorInvalidParameter;
    // Frees the block, so the caller's pointer is dead from here on. The set stays, even without
    // instances.
    set->instances.erase(position);
    return ErrorSuccess;
}

uint32_t PerfStopProvider(PerfProviderHandle provider)
{
    if (const uint32_t code = CmPerfCounterFaults::Take(EmPerfCall::StopProvider); code != 0)
        return code;
    SmProviders& providers = Providers();
    std::lock_guard guard(providers.lock);
    // Removes the provider with its sets and instances, which ends the life of their blocks too.
    // Stopping the same handle again gives ErrorInvalidHandle.
    return providers.running.erase(provider) == 0 ? ErrorInvalidHandle : ErrorSuccess;
}

// Builds both function-local statics now. Statics are destroyed in reverse order of construction,
// so a static object whose constructor calls this can still use the counters in its destructor.
void InitializePerfCounters()
{
    Providers();
    CmPerfCounterFaults::Initialize();
}

// Copies everything under the lock, so the result stays usable after instances are deleted. The
// order is by provider handle, then by registration of the set and creation of the instance.
std::vector<SmPerfInstanceReading> ReadPerfCounterInstances()
{
    SmProviders& providers = Providers();
    std::lock_guard guard(providers.lock);
    std::vector<SmPerfInstanceReading> readings;
    for (const auto& [handle, provider] : providers.running)
    {
        for (const SmCounterSet& set : provider.counterSets)
        {
            for (const auto& instance : set.instances)
                readings.push_back(
                    {provider.guid, set.info.counterSetGuid, instance->name, instance->instanceId, instance->values});
        }
    }
    return readings;
}

uint32_t CountPerfProviders()
{
    SmProviders& providers = Providers();
    std::lock_guard guard(providers.lock);
    return static_cast<uint32_t>(providers.running.size());
}

// Sums over the running providers, so a GUID registered by two of them counts twice.
uint32_t CountPerfCounterSets()
{
    SmProviders& providers = Providers();
    std::lock_guard guard(providers.lock);
    uint32_t count = 0;
    for (const auto& [handle, provider] : providers.running)
        count += static_cast<uint32_t>(provider.counterSets.size());
    return count;
}
} // namespace NmPlatform
