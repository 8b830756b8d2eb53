/*
 * Writes a bank's cache file by letting the XML handler pull one table after the other from the
 * list of sources, with an event posted before and after.
 */
#include "Database/Banks/CacheFileWriter.h"

#include "Database/Banks/CacheController.h"
#include "Database/BankDocuments/XmlCacheConfigHandler.h"
#include "Database/Core/EventSink.h"

namespace NmDatabase
{
namespace
{
// For the path "/b" and the outcome "begun" the text is "Writing cache file for bank '/b' begun!".
void PostCacheEvent(ImEventSink& sink, uint32_t eventId, const std::string& bankPath,
                    const NmCommon::cistring_t& bankId, const char* outcome)
{
    sink.PostEvent(SmEvent(eventId, 0, "Writing cache file for bank '" + bankPath + "' " + outcome + "!", bankPath,
                           bankId.str(), std::string(), std::string(), std::string()));
}
} // namespace

void CacheFileWriter::WriteCacheFile(const NmCommon::cistring_t& bankId, const std::string& bankPath,
                                     ImEventSink& eventSink, const std::list<table_source_t>& tables)
{
    const NmFile::CmFile file(bankPath, CacheController::CacheFileName);
    PostCacheEvent(eventSink, 6005, bankPath, bankId, "begun");
    auto next = tables.begin();
    XML::CmXmlCacheConfigHandler::WriteStorageBankCacheFile(file,
                                                            [&](SmTableBankCacheInformation& table)
                                                            {
                                                                // Ends the file; an empty list gets here on the
                                                                // first request.
                                                                if (next == tables.end())
                                                                    return false;
                                                                // The source is called only now, so an error it
                                                                // throws interrupts a write already under way.
                                                                table = (*next++)();
                                                                return true;
                                                            });
    PostCacheEvent(eventSink, 6007, bankPath, bankId, "succeeded");
}
} // namespace NmDatabase
