#include "Primitives/File/File.h"

#include "Primitives/Common/StringUtils.h"
#include "Primitives/File/PathText.h"

namespace NmFile
{
CmFileOS::~CmFileOS() = default;

CmFile::CmFile(std::string path)
    : CmFileOS(std::move(path))
{
}

CmFile::CmFile(const std::string& directoryPath, const std::string& relativePath)
    : CmFileOS(NmPathText::Join(directoryPath, relativePath))
{
}

CmFile::~CmFile() = default;

std::string CmFile::GetName() const
{
    return NmPathText::Name(m_path);
}

std::string CmFile::GetDirectoryPath() const
{
    const size_t last = NmPathText::LastSeparator(m_path);
    if (last == std::string::npos)
        return std::string();
    return m_path.substr(0, last == 0 ? 1 : last);
}

std::string CmFile::GetExtension() const
{
    const size_t dot = m_path.rfind('.');
    return dot == std::string::npos ? std::string() : m_path.substr(dot + 1);
}

std::string CmFile::GetNameWithoutExtension() const
{
    const std::string name = GetName();
    const std::string extension = GetExtension();
    if (!extension.empty())
    {
        const size_t cut = extension.size() + 1;
        return cut < name.size() ? name.substr(0, name.size() - cut) : name;
    }
    if (!name.empty() && name.back() == '.')
        return name.substr(0, name.size() - 1);
    return name;
}

bool CmFile::operator==(const CmFile& other) const
{
    return NmCommon::CompareUtf8NoCase(m_path, other.m_path) == 0;
}

bool CmFile::operator<(const CmFile& other) const
{
    return NmCommon::CompareUtf8NoCase(m_path, other.m_path) < 0;
}
} // namespace NmFile
