#pragma once

#include "Toolkits/MetadataSearch/Host/BucketAllocator.h"
#include "Toolkits/MetadataSearch/Host/SearchEnginePlugin.h"

namespace NmToolkit
{
// The host services of one plug-in object: XML values of its configuration, Base64 and RFC 3339
// times, so that a plug-in needs no parser of its own. Every result lives in the object's bucket
// until Reset. No function throws into the plug-in: failures answer false and hand out nothing.
// Used only on behalf of its plug-in object, one call at a time.
class CmMetadataSearchLibrary
{
public:
    CmMetadataSearchLibrary();
    CmMetadataSearchLibrary(const CmMetadataSearchLibrary&) = delete;
    CmMetadataSearchLibrary& operator=(const CmMetadataSearchLibrary&) = delete;
    virtual ~CmMetadataSearchLibrary() = default;

    // The table handed to the plug-in; valid while this object lives.
    const kvxrLibrary_t* GetTable() const { return &m_table; }
    // Frees every result handed out so far.
    void Reset() { m_allocator.Clear(); }

private:
    CmBucketAllocator m_allocator;
    kvxrLibrary_t m_table;
};
} // namespace NmToolkit
