#pragma once

#include "Primitives/File/Directory.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace NmToolkit
{
// The files one still-image export writes into its directory, and the directory levels it
// created for them, so that a discarded export removes just those and nothing the user kept there.
class CmStillImageFiles
{
public:
    // File names are formed in `timeZone` ("local" or a zone name of the system).
    CmStillImageFiles(NmFile::CmDirectory directory, std::string timeZone);

    const NmFile::CmDirectory& GetDirectory() const { return m_directory; }

    // The file of the frame that begins at `beginMilliseconds`: creates the missing directory
    // levels, lets `fill` write a hidden file beside the target, then renames it over the frame's
    // name (an earlier frame of the same millisecond is replaced), so a crash or a failed write
    // never leaves part of a picture under a frame's name. The hidden file is removed when
    // `fill` fails.
    void WriteFrame(int64_t beginMilliseconds, const std::string& extension,
                    const std::function<void(const std::string& path)>& fill);
    // Deletes the files written and then the levels created, deepest first, each only when empty.
    void Discard();

private:
    void MakeDirectory();

    NmFile::CmDirectory m_directory;
    std::string m_timeZone;
    std::set<std::string> m_written;
    std::vector<NmFile::CmDirectory> m_created; // outermost first
};
} // namespace NmToolkit
