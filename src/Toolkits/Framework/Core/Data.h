#pragma once

#include "Toolkits/Framework/Core/Property.h"

#include <cstdint>
#include <string>

// Every item a toolkit hands to its caller is an ImData or one of its descendants. Times are
// signed milliseconds since 1970-01-01 00:00:00 UTC. An item handed out through an out pointer
// belongs to the caller, who deletes it through the virtual destructor; items also travel as
// shared pointers or inside NmCountedPtr::CmCountedPtrTSFast, and may move between threads.
// The order of the virtual operations of every data interface is part of its contract, as for
// the toolkit interfaces: derived interfaces append theirs after those of their base.
namespace NmToolkit
{
class ImData
{
public:
    virtual ~ImData() = default;

    virtual int64_t GetBeginTimeStamp() const = 0;
    virtual int64_t GetEndTimeStamp() const = 0;
    // The whole serialised item (for packets: header included); 0 and null when the item has no
    // such block. The bytes belong to the item and stay valid while it lives.
    virtual uint64_t GetDataSize() const = 0;
    virtual const uint8_t* GetDataPointer() const = 0;
    // The property of that exact name, owned by the item's property set; null when there is no
    // set or no such property.
    virtual ImProperty* GetProperty(const std::string& name) const = 0;
    // A new item of the same concrete class, owned by the caller; each class says whether the
    // clone shares or copies payload and properties.
    virtual ImData* Clone() const = 0;
};
} // namespace NmToolkit
