#pragma once

#include "Database/Records/TableBankCacheInformation.h"
#include "Primitives/Common/CiString.h"

#include <functional>
#include <list>
#include <string>

namespace NmDatabase
{
class ImEventSink;

// Writes a bank's "cache.xml" from its open tables, between a "begun" and a "succeeded" event.
class CacheFileWriter
{
public:
    // One open table: asked for its cache entry when the file reaches it.
    using table_source_t = std::function<SmTableBankCacheInformation()>;

    // Every error reaches the caller, and then without the "succeeded" event. The file is synced
    // before that event is posted, so an acknowledged cache survives a power loss.
    static void WriteCacheFile(const NmCommon::cistring_t& bankId, const std::string& bankPath, ImEventSink& eventSink,
                               const std::list<table_source_t>& tables);
};
} // namespace NmDatabase
