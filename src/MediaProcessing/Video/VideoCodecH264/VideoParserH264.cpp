/*
 * Forwards each call unchanged to the parser implementation it owns.
 */
#include "MediaProcessing/Video/VideoCodecH264/VideoParserH264.h"

#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264Implementation.h"

namespace NmMediaProcessing
{
CmVideoParserH264::CmVideoParserH264()
    : m_implementation(std::make_unique<CmVideoParserH264Implementation>())
{
}

// Defaulted here because unique_ptr needs the complete implementation type to delete it, and the
// header only declares that type.
CmVideoParserH264::~CmVideoParserH264() = default;

void CmVideoParserH264::Reset()
{
    m_implementation->Reset();
}

bool CmVideoParserH264::ParseVideoUnit(const ImVideoParserDataSource& source, SmH264VideoParserResult& result)
{
    return m_implementation->ParseVideoUnit(source, result);
}

void CmVideoParserH264::SetSettings(SmH264VideoParserSettings settings)
{
    m_implementation->SetSettings(settings);
}
} // namespace NmMediaProcessing
