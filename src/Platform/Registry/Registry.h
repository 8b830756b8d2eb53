#pragma once

#include <cstdint>

// The registry calls of the system, over the registry file of Platform/Settings (RegistryFile.h).
// Opening a key reads the file as it stands then; the open key answers from that reading until
// it is closed, so an edit is seen by the next open. Results are system error codes, as the
// registry's are. Handles may be used from any thread; a handle must not be closed while another
// thread uses it.
namespace NmPlatform
{
struct SmRegistryKey;
using HKEY = SmRegistryKey*;

// The roots. They need no open and no close.
extern const HKEY HKEY_CLASSES_ROOT;
extern const HKEY HKEY_CURRENT_USER;
extern const HKEY HKEY_LOCAL_MACHINE;
extern const HKEY HKEY_USERS;
extern const HKEY HKEY_CURRENT_CONFIG;

// Access rights. The registry file is read-only, so any mask opens a key for reading.
enum RegistryAccess : uint32_t
{
    KEY_QUERY_VALUE = 0x0001,
    KEY_READ = 0x20019,
};

// Opens `subKey` below `key` (a root or an open key; a null or empty `subKey` opens `key`
// again). ErrorSuccess with the new handle in `result`; ErrorFileNotFound when there is no such
// key; ErrorInvalidHandle for a handle that is not a key; ErrorInvalidParameter for a null
// `result`; a registry file that cannot be read answers what its reading answered
// (CmRegistryFile::GetStatus).
uint32_t RegOpenKeyExA(HKEY key, const char* subKey, uint32_t options, uint32_t access, HKEY* result);

// The value `name` of `key` (null or empty: the key's default value). `type` (optional) receives
// its type. With `data` null, `*size` receives the value's size in bytes. With `data` given,
// `*size` says how large the buffer is: a value that fits is copied and `*size` set to its size;
// one that does not answers ErrorMoreData with the size needed in `*size`. `size` may be null
// only when `data` is. ErrorFileNotFound when the value is not there.
uint32_t RegQueryValueExA(HKEY key, const char* name, uint32_t* reserved, uint32_t* type, uint8_t* data,
                          uint32_t* size);

// Closes a handle that RegOpenKeyExA opened; closing a root does nothing.
uint32_t RegCloseKey(HKEY key);
} // namespace NmPlatform
