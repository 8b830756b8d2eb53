#pragma once

#include <string>

namespace NmFile
{
// The platform part of a file: its path, UTF-8, and nothing else.
class CmFileOS
{
public:
    CmFileOS() = default;
    explicit CmFileOS(std::string path)
        : m_path(std::move(path))
    {
    }
    CmFileOS(const CmFileOS&) = default;
    CmFileOS& operator=(const CmFileOS&) = default;
    virtual ~CmFileOS();

protected:
    std::string m_path;
};
} // namespace NmFile
