#pragma once

#include <cstdint>

// The names of this computer as the system's name service gives them. Safe from any thread.
namespace NmPlatform
{
enum COMPUTER_NAME_FORMAT : uint32_t
{
    ComputerNameDnsDomain = 2, // the DNS domain the computer belongs to; empty when it has none
};

// The name in `format`, in the system's two-call shape: a `buffer` too small for the name and its
// ending NUL (or null) gives false with ErrorMoreData as the last error and the size needed,
// with the NUL, in `*size`; a name that fits is copied with its NUL, `*size` set to its length
// without it, and true returned. The DNS domain is the part after the first dot of the canonical
// name the resolver gives for the host name (when the resolver knows none, of the host name
// itself). A failure gives false and sets the last error: ErrorInvalidParameter for another
// format or a null `size`.
bool GetComputerNameExA(COMPUTER_NAME_FORMAT format, char* buffer, uint32_t* size);
} // namespace NmPlatform
