#include "Platform/Settings/InjectedRegistry.h"

#include <atomic>
#include <mutex>

namespace NmPlatform
{
namespace
{
struct SmInjected
{
    std::mutex lock;
    SmRegistryContent content;
    // Set while anything is set, so loads skip the lock in normal runs.
    std::atomic<bool> armed{false};
};

SmInjected& Injected()
{
    static SmInjected injected;
    return injected;
}

template <class Number> SmRegistryValue LittleEndian(uint32_t type, Number number)
{
    SmRegistryValue value{type, {}};
    for (size_t i = 0; i < sizeof number; ++i)
        value.data.push_back(static_cast<uint8_t>(number >> (8 * i)));
    return value;
}
} // namespace

void CmInjectedRegistry::InjectKey(std::string_view keyPath)
{
    SmInjected& injected = Injected();
    std::lock_guard guard(injected.lock);
    AddRegistryKey(injected.content, keyPath);
    injected.armed.store(true, std::memory_order_release);
}

void CmInjectedRegistry::InjectValue(std::string_view keyPath, std::string_view name, SmRegistryValue value)
{
    SmInjected& injected = Injected();
    std::lock_guard guard(injected.lock);
    AddRegistryKey(injected.content, keyPath)[FoldRegistryName(name)] = std::move(value);
    injected.armed.store(true, std::memory_order_release);
}

void CmInjectedRegistry::InjectDword(std::string_view keyPath, std::string_view name, uint32_t number)
{
    InjectValue(keyPath, name, LittleEndian(RegDword, number));
}

void CmInjectedRegistry::InjectQword(std::string_view keyPath, std::string_view name, uint64_t number)
{
    InjectValue(keyPath, name, LittleEndian(RegQword, number));
}

void CmInjectedRegistry::InjectString(std::string_view keyPath, std::string_view name, std::string_view text)
{
    SmRegistryValue value{RegSz, {text.begin(), text.end()}};
    value.data.push_back(0);
    InjectValue(keyPath, name, std::move(value));
}

void CmInjectedRegistry::Clear()
{
    SmInjected& injected = Injected();
    std::lock_guard guard(injected.lock);
    injected.content.keys.clear();
    injected.armed.store(false, std::memory_order_release);
}

bool CmInjectedRegistry::Get(SmRegistryContent& content)
{
    SmInjected& injected = Injected();
    if (!injected.armed.load(std::memory_order_acquire))
        return false;
    std::lock_guard guard(injected.lock);
    content = injected.content;
    return true;
}
} // namespace NmPlatform
