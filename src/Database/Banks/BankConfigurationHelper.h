#pragma once

#include "Database/ColumnStore/TimeSpaceAllocator.h"
#include "Primitives/File/Directory.h"

#include <string>

namespace NmDatabase
{
// Choosing and replacing a bank's "config.xml", and the "config.xml" of its table folders. Both
// writes leave a whole configuration on the disk at every moment, and once they return the new
// one survives a power loss. Failures are NmFile::CmFileError code 14 "Error writing
// configuration file 'config.xml' of bank!" around what failed; setting the display name never
// fails them.
class BankConfigurationHelper
{
public:
    static constexpr const char* ConfigurationFileName = "config.xml";
    static constexpr const char* TemporaryFileName = "config.xml.tmp";

    // "config.xml", or "config.xml.tmp" while that exists and "config.xml" is missing or not
    // well-formed; CmDatabaseError "Unable to find bank config file" when neither exists.
    static std::string GetConfigurationFileName(const NmFile::CmDirectory& directory);

    // Replaces "config.xml" through a hidden temporary beside it (a table folder's file).
    static void WriteConfiguration(bool setDisplayName, const NmFile::CmDirectory& directory,
                                   const std::string& displayName, IFileSpace& space, const std::string& text);
    // Replaces "config.xml" through "config.xml.tmp", first settling a "config.xml.tmp" an
    // earlier write left (a bank's file). The first "config.xml" of a folder is written through
    // the hidden twin, so that a cut before it is whole leaves the folder without bank data.
    static void WriteConfigurationWithTempWrite(bool setDisplayName, const NmFile::CmDirectory& directory,
                                                const std::string& displayName, IFileSpace& space,
                                                const std::string& text);
};
} // namespace NmDatabase
