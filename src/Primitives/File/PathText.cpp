/*
 * Splits and joins paths as plain text, without asking the file system whether they exist.
 */
#include "Primitives/File/PathText.h"

namespace NmFile::NmPathText
{
size_t LastSeparator(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const size_t backslash = path.rfind('\\');
    if (slash == std::string::npos)
        return backslash;
    if (backslash == std::string::npos)
        return slash;
    // Both kinds occur, so the later one wins: "a/b\c" has them at 1 and 3 and gives 3.
    return slash > backslash ? slash : backslash;
}

std::string Join(const std::string& base, const std::string& relative)
{
    if (base.empty())
        return relative;
    if (relative.empty())
        return base;
    if (IsSeparator(base.back()))
        return base + relative;
    return base + Separator + relative;
}

std::string Name(const std::string& path)
{
    const size_t last = LastSeparator(path);
    // A path ending in a separator gives an empty name.
    return last == std::string::npos ? path : path.substr(last + 1);
}
} // namespace NmFile::NmPathText
