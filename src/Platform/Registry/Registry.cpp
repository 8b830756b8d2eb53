/*
 * Answers registry calls from a registry file. A handle is a pointer to a record with the key's
 * full path and, for an opened key, the file contents loaded at that open. Handles are checked by
 * address against the roots and the set of open keys before they are followed, so a closed one is
 * refused without touching its memory.
 */
#include "Platform/Registry/Registry.h"

#include "Platform/LastError/LastError.h"
#include "Platform/Settings/RegistryFile.h"

#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace NmPlatform
{
struct SmRegistryKey
{
    std::string path;
    // What the file held when the key was opened; empty for a root, which reads it per query.
    std::shared_ptr<const CmRegistryFile> registry;
};

namespace
{
// The order matters: the HKEY constants below point into this array by index.
SmRegistryKey g_roots[] = {{"HKEY_CLASSES_ROOT", {}},
                           {"HKEY_CURRENT_USER", {}},
                           {"HKEY_LOCAL_MACHINE", {}},
                           {"HKEY_USERS", {}},
                           {"HKEY_CURRENT_CONFIG", {}}};

bool IsRoot(HKEY key)
{
    for (const SmRegistryKey& root : g_roots)
    {
        if (key == &root)
            return true;
    }
    return false;
}

// The keys opened and not yet closed, so a stale or foreign handle is refused, not followed.
struct SmOpenKeys
{
    std::mutex lock;
    std::set<HKEY> keys;
};

SmOpenKeys& OpenKeys()
{
    static SmOpenKeys open;
    return open;
}

// The lock is released on return, so the answer holds only while no other thread closes the key.
bool IsOpen(HKEY key)
{
    SmOpenKeys& open = OpenKeys();
    std::lock_guard guard(open.lock);
    return open.keys.contains(key);
}
} // namespace

const HKEY HKEY_CLASSES_ROOT = &g_roots[0];
const HKEY HKEY_CURRENT_USER = &g_roots[1];
const HKEY HKEY_LOCAL_MACHINE = &g_roots[2];
const HKEY HKEY_USERS = &g_roots[3];
const HKEY HKEY_CURRENT_CONFIG = &g_roots[4];

uint32_t RegOpenKeyExA(HKEY key, const char* subKey, uint32_t, uint32_t, HKEY* result)
{
    if (result == nullptr)
        return ErrorInvalidParameter;
    if (!IsRoot(key) && !IsOpen(key))
        return ErrorInvalidHandle;
    // Paths are built from the root's name: HKEY_LOCAL_MACHINE with "SOFTWARE" gives
    // HKEY_LOCAL_MACHINE\SOFTWARE.
    std::string path = key->path;
    if (subKey != nullptr && subKey[0] != '\0')
        path += std::string("\\") + subKey;
    // Loads anew even below an open key, so a child can see a later state of the file than its
    // parent does.
    auto registry = std::make_shared<const CmRegistryFile>(CmRegistryFile::Load());
    if (const uint32_t code = registry->OpenKey(path); code != ErrorSuccess)
        return code;
    // Loading and lookup are done before the lock is taken, and the handle is written only once
    // the open has succeeded.
    auto opened = std::make_unique<SmRegistryKey>(SmRegistryKey{std::move(path), std::move(registry)});
    SmOpenKeys& open = OpenKeys();
    std::lock_guard guard(open.lock);
    *result = opened.release();
    open.keys.insert(*result);
    return ErrorSuccess;
}

uint32_t RegQueryValueExA(HKEY key, const char* name, uint32_t*, uint32_t* type, uint8_t* data, uint32_t* size)
{
    if (data != nullptr && size == nullptr)
        return ErrorInvalidParameter;
    std::shared_ptr<const CmRegistryFile> registry;
    if (IsRoot(key))
        registry = std::make_shared<const CmRegistryFile>(CmRegistryFile::Load());
    else if (IsOpen(key))
        registry = key->registry;
    else
        return ErrorInvalidHandle;
    SmRegistryValue value;
    if (const uint32_t code = registry->QueryValue(key->path, name == nullptr ? "" : name, value); code != ErrorSuccess)
        return code;
    const auto needed = static_cast<uint32_t>(value.data.size());
    if (type != nullptr)
        *type = value.type;
    // The type is already written at this point and the buffer stays untouched. A 6-byte value
    // with a 5-byte buffer answers ErrorMoreData and sets the size to 6.
    if (data != nullptr && *size < needed)
    {
        *size = needed;
        return ErrorMoreData;
    }
    // An empty vector may give a null pointer, which memcpy must not receive even for zero bytes.
    if (data != nullptr && needed != 0)
        std::memcpy(data, value.data.data(), needed);
    if (size != nullptr)
        *size = needed;
    return ErrorSuccess;
}

uint32_t RegCloseKey(HKEY key)
{
    if (IsRoot(key))
        return ErrorSuccess;
    SmOpenKeys& open = OpenKeys();
    // Declared outside the locked block so the key, and perhaps the last reference to its file
    // contents, is freed after the lock is released.
    std::unique_ptr<SmRegistryKey> closed;
    {
        std::lock_guard guard(open.lock);
        // Erasing is check and claim in one step: if two threads close the same handle, only one
        // gets to delete it.
        if (open.keys.erase(key) == 0)
            return ErrorInvalidHandle;
        closed.reset(key);
    }
    return ErrorSuccess;
}
} // namespace NmPlatform
