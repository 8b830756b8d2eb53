#pragma once

#include <cstdint>
#include <string>

namespace NmFile
{
// Generic rights of an access entry.
enum GenericRights : uint32_t
{
    GenericRead = 0x80000000,
    GenericWrite = 0x40000000,
    GenericExecute = 0x20000000,
    GenericAll = 0x10000000,
};

enum AccessMode : uint32_t
{
    GrantAccess = 1,
    DenyAccess = 3,
};

// Merges one entry for the local users group into the object's access rights and writes them
// back in one step. The users group is the file's own group, so granting sets and denying clears
// the group's permission bits for the chosen rights; the owner's and others' bits stay.
// Failures raise NmError::CmSystemError "Error getting pointer to existing DACL of object!" (the
// object cannot be examined) or "Error attaching new DACL to the object's DACL!", unwrapped.
void AddAceToObjectsSecurityDescriptor(const std::string& objectName, uint32_t accessRights, uint32_t accessMode);
} // namespace NmFile
