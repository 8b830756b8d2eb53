/*
 * Picks the configuration file to read in a folder and replaces it in two ways, keeping the bank's
 * file space account in step. One way renames a hidden temporary over the old file; the other
 * writes "config.xml.tmp", removes the old file and renames. The second can be cut between removal
 * and rename, which is why the choice of file to read also considers the temporary. Both set the
 * folder's display name last, once the configuration is durable.
 */
#include "Database/Banks/BankConfigurationHelper.h"

#include "Database/BankDocuments/XmlFileChecks.h"
#include "Database/Core/DatabaseError.h"
#include "Database/Storage/DatabaseStorage.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/File/File.h"
#include "Primitives/File/FileError.h"

#include "Platform/FileSystem/FileCalls.h"

#include <functional>

namespace NmDatabase
{
namespace
{
// A table folder's temporary, hidden from whoever lists the folder.
constexpr const char* HiddenTemporaryFileName = ".config.xml.tmp";

// A rename or removal is sure to survive a power loss only after the directory holding the entry
// is synced, so a failure here counts as a failed write.
void SyncDirectory(const NmFile::CmDirectory& directory)
{
    if (!NmPlatform::SyncDirectory(directory.GetPath()))
        throw NmError::CmSystemError(QM_LOCATION, "fsync");
}

void ReplaceFile(const NmFile::CmFile& from, const NmFile::CmFile& to)
{
    if (!NmPlatform::ReplaceFile(from.GetPath(), to.GetPath()))
        throw NmError::CmSystemError(QM_LOCATION, "rename");
}

// Zero for a missing file lets the caller free the old size without a case of its own.
uint64_t SizeIfExists(const NmFile::CmFile& file)
{
    return CmDatabaseStorage::FileExists(file) ? file.GetSize() : 0;
}

// Desktop.ini is a convenience: its failures are no failure of the configuration.
void SetDisplayName(bool setDisplayName, const NmFile::CmDirectory& directory, const std::string& displayName,
                    IFileSpace& space)
{
    if (!setDisplayName || displayName.empty())
        return;
    try
    {
        // The growth is signed: a change from 120 to 90 bytes gives -30 and frees 30, and no
        // change frees 0.
        const int64_t growth = directory.SetDisplayName(displayName);
        if (growth > 0)
            space.AllocateFileSpace(static_cast<uint64_t>(growth), true);
        else
            space.FreeFileSpace(static_cast<uint64_t>(-growth));
    }
    catch (const NmError::CmError&)
    {
    }
}

// Gives every CmError from the steps the one message callers expect, with the cause kept inside.
// Other exceptions pass through unchanged.
void AsWriteError(const std::function<void()>& operation)
{
    try
    {
        operation();
    }
    catch (const NmError::CmError& error)
    {
        throw NmFile::CmFileError(QM_LOCATION,
                                  std::string("Error writing configuration file '") +
                                      BankConfigurationHelper::ConfigurationFileName + "' of bank!",
                                  NmFile::FileErrorRead, error);
    }
}
} // namespace

std::string BankConfigurationHelper::GetConfigurationFileName(const NmFile::CmDirectory& directory)
{
    // While a temporary exists, "config.xml" wins only if it is well-formed. The temporary itself
    // is not checked: the writer removes the old file only after the temporary is complete, so a
    // missing "config.xml" points to a whole temporary.
    if (CmDatabaseStorage::FileExists(directory, TemporaryFileName))
    {
        return CmDatabaseStorage::FileExists(directory, ConfigurationFileName) &&
                       XML::IsValidXmlFile(directory, ConfigurationFileName)
                   ? ConfigurationFileName
                   : TemporaryFileName;
    }
    if (CmDatabaseStorage::FileExists(directory, ConfigurationFileName))
        return ConfigurationFileName;
    throw CmDatabaseError(QM_LOCATION, "Unable to find bank config file", 0);
}

void BankConfigurationHelper::WriteConfiguration(bool setDisplayName, const NmFile::CmDirectory& directory,
                                                 const std::string& displayName, IFileSpace& space,
                                                 const std::string& text)
{
    const NmFile::CmFile file(directory.GetPath(), ConfigurationFileName);
    const NmFile::CmFile temporary(directory.GetPath(), HiddenTemporaryFileName);
    AsWriteError(
        [&]
        {
            // Renamed over the old file, so the folder never lacks a whole configuration.
            const uint64_t written = CmDatabaseStorage::WriteFile(temporary, text);
            // Has to be read before the rename, after which the old file is gone and its size with
            // it.
            const uint64_t oldSize = SizeIfExists(file);
            CmDatabaseStorage::RunWithRetry([&] { ReplaceFile(temporary, file); }, nullptr);
            SyncDirectory(directory);
            // The account changes only after the replacement is durable, so a step that throws
            // leaves it as it was. Replacing 900 bytes by 1000 frees 900 and takes 1000.
            space.FreeFileSpace(oldSize);
            space.AllocateFileSpace(written, true);
        });
    SetDisplayName(setDisplayName, directory, displayName, space);
}

void BankConfigurationHelper::WriteConfigurationWithTempWrite(bool setDisplayName, const NmFile::CmDirectory& directory,
                                                              const std::string& displayName, IFileSpace& space,
                                                              const std::string& text)
{
    const NmFile::CmFile file(directory.GetPath(), ConfigurationFileName);
    AsWriteError(
        [&]
        {
            // Has to come before the existence check below, because settling a leftover can put
            // "config.xml" in place. A file recovered this way is then added to the account.
            if (CmDatabaseStorage::RecoverFromTemporaryFile(directory.GetPath(), ConfigurationFileName,
                                                            TemporaryFileName))
                space.AllocateFileSpace(file.GetSize(), true);
            if (!CmDatabaseStorage::FileExists(file))
            {
                // A new bank's first configuration goes through the hidden twin: a cut while it is
                // written leaves no "config.xml.tmp" that would make the folder look like a bank
                // whose configuration is torn, but a folder still to be made a bank.
                const NmFile::CmFile hidden(directory.GetPath(), HiddenTemporaryFileName);
                const uint64_t written = CmDatabaseStorage::WriteFile(hidden, text);
                CmDatabaseStorage::RunWithRetry([&] { ReplaceFile(hidden, file); }, nullptr);
                SyncDirectory(directory);
                space.AllocateFileSpace(written, true);
                return;
            }
            const uint64_t written =
                CmDatabaseStorage::WriteFile(NmFile::CmFile(directory.GetPath(), TemporaryFileName), text);
            // Each step is durable before the next, so a power loss finds the old file or the new
            // temporary one, never a lost or an empty configuration.
            if (CmDatabaseStorage::FileExists(file))
            {
                const uint64_t oldSize = file.GetSize();
                // Cut before this removal, the folder holds both files and a well-formed
                // "config.xml" is still read; cut after it, only the temporary is left and is read
                // instead.
                CmDatabaseStorage::RemoveFileWithRetry(file);
                SyncDirectory(directory);
                space.FreeFileSpace(oldSize);
            }
            CmDatabaseStorage::RenameFile(directory.GetPath(), TemporaryFileName, ConfigurationFileName);
            // Without this sync a power loss could bring back the temporary's old name, which the
            // next write or read would have to settle.
            SyncDirectory(directory);
            space.AllocateFileSpace(written, true);
        });
    // Kept outside AsWriteError and after the write, so a display name that cannot be set does not
    // turn a finished write into an error.
    SetDisplayName(setDisplayName, directory, displayName, space);
}
} // namespace NmDatabase
