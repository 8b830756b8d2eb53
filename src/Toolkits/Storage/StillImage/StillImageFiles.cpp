/*
 * Puts each frame in place by way of a hidden file and keeps the record needed to undo the export.
 * WriteFrame makes the directory first and notes a path only once the finished file has its final
 * name, while MakeDirectory notes each level it makes. Discard works through both records, files
 * before directories, and clears them.
 */
#include "Toolkits/Storage/StillImage/StillImageFiles.h"

#include "Platform/FileSystem/FileCalls.h"
#include "Primitives/Common/Location.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Storage/StillImage/StillImageFileName.h"

#include <list>

namespace NmToolkit
{
CmStillImageFiles::CmStillImageFiles(NmFile::CmDirectory directory, std::string timeZone)
    : m_directory(std::move(directory))
    , m_timeZone(std::move(timeZone))
{
}

void CmStillImageFiles::MakeDirectory()
{
    if (m_directory.GetStatus() == NmFile::DirectoryStatusDirectory)
        return;
    std::vector<NmFile::CmDirectory> missing;
    // Climbs from the target to the nearest level that exists, putting each missing one in front:
    // with only /a present, /a/b/c yields /a/b, then /a/b/c, the order in which they can be made.
    for (NmFile::CmDirectory level = m_directory;
         !level.GetPath().empty() && level.GetStatus() == NmFile::DirectoryStatusNone;
         level = NmFile::CmDirectory(level.GetParentPath()))
        missing.insert(missing.begin(), level);
    for (const NmFile::CmDirectory& level : missing)
    {
        level.Make(false);
        // Noted one by one, so that if a deeper level throws, Discard still knows those already
        // made.
        m_created.push_back(level);
    }
}

void CmStillImageFiles::WriteFrame(int64_t beginMilliseconds, const std::string& extension,
                                   const std::function<void(const std::string& path)>& fill)
{
    const std::string name = MakeStillImageFileName(beginMilliseconds, m_timeZone, extension);
    MakeDirectory();
    const std::string path = (m_directory + NmFile::CmFile(name)).GetPath();
    // In the target's own directory, so that the replacement is a rename and not a copy between
    // file systems.
    const std::string hidden = (m_directory + NmFile::CmFile("." + name + ".part")).GetPath();
    try
    {
        fill(hidden);
    }
    catch (...)
    {
        NmPlatform::DeleteFile(hidden);
        throw;
    }
    if (!NmPlatform::ReplaceFile(hidden, path))
    {
        NmPlatform::DeleteFile(hidden);
        throw CmStreamError<3>(QM_LOCATION + ": Cannot move the picture into place as \"" + path + "\"");
    }
    m_written.insert(path);
}

void CmStillImageFiles::Discard()
{
    for (const std::string& path : m_written)
        if (NmFile::CmFile(path).GetStatus() == NmFile::FileStatusFile)
            NmFile::CmFile(path).Delete(0);
    m_written.clear();
    for (auto level = m_created.rbegin(); level != m_created.rend(); ++level)
    {
        // A level removed and made again between two frames is listed twice; the second entry is
        // passed over here and its parents still get their turn.
        if (level->GetStatus() != NmFile::DirectoryStatusDirectory)
            continue;
        std::list<NmFile::CmFile> files;
        std::list<NmFile::CmDirectory> directories;
        level->List(files, directories);
        if (!files.empty() || !directories.empty())
            break; // what the user put there meanwhile keeps its parents too
        level->Remove(false, 0);
    }
    m_created.clear();
}
} // namespace NmToolkit
