#include "Primitives/File/Directory.h"

#include "Primitives/Common/StringUtils.h"
#include "Primitives/File/PathText.h"

namespace NmFile
{
CmDirectory::CmDirectory(const std::string& path)
{
    InitFromPath(path);
}

CmDirectory::CmDirectory(const std::string& basePath, const std::string& relativePath)
    : m_path(NmPathText::Join(basePath, relativePath))
{
    if (!m_path.empty() && NmPathText::IsSeparator(m_path.back()))
        m_path.pop_back();
}

CmDirectory::CmDirectory(DirectoryConstant constant)
{
    InitFromConstant(constant);
}

CmDirectory::~CmDirectory() = default;

void CmDirectory::InitFromPath(const std::string& path)
{
    m_path = path;
    if (m_path.size() > 1 && NmPathText::IsSeparator(m_path.back()))
        m_path.pop_back();
}

std::string CmDirectory::GetName() const
{
    return NmPathText::Name(m_path);
}

bool CmDirectory::operator==(const CmDirectory& other) const
{
    return NmCommon::CompareUtf8NoCase(m_path, other.m_path) == 0;
}

bool CmDirectory::operator<(const CmDirectory& other) const
{
    return NmCommon::CompareUtf8NoCase(m_path, other.m_path) < 0;
}

CmDirectory CmDirectory::operator+(const CmDirectory& other) const
{
    return CmDirectory(m_path, other.m_path);
}

CmFile CmDirectory::operator+(const CmFile& file) const
{
    return CmFile(m_path, file.GetPath());
}

std::string CmDirectory::GetParentPath() const
{
    const size_t last = NmPathText::LastSeparator(m_path);
    if (last == std::string::npos || last == 0)
        return std::string();
    return m_path.substr(0, last);
}

std::string CmDirectory::GetRoot() const
{
    return IsAbsolute() ? std::string(1, NmPathText::Separator) : std::string(".") + NmPathText::Separator;
}

bool CmDirectory::IsAbsolute() const
{
    return !m_path.empty() && m_path[0] == NmPathText::Separator;
}

bool CmDirectory::IsSubdirectoryOf(const CmDirectory& other) const
{
    CmDirectory ancestor(GetParentPath());
    while (ancestor.m_path.size() > other.m_path.size())
        ancestor = CmDirectory(ancestor.GetParentPath());
    if (ancestor.m_path.size() < other.m_path.size())
        return false;
    return NmCommon::CompareUtf8NoCase(ancestor.m_path, other.m_path) == 0;
}
} // namespace NmFile
