#pragma once

#include "MediaProcessing/Video/VideoCodecH264/H264VideoParser.h"

#include <memory>

namespace NmMediaProcessing
{
class CmVideoParserH264Implementation;

// The H.264 parser behind its interface: owns one parser implementation, a large object (the
// parameter-set stores), created with the facade.
class CmVideoParserH264 final : public ImH264VideoParser
{
public:
    CmVideoParserH264();
    ~CmVideoParserH264() override;
    CmVideoParserH264(const CmVideoParserH264&) = delete;
    CmVideoParserH264& operator=(const CmVideoParserH264&) = delete;

    void Reset() override;
    bool ParseVideoUnit(const ImVideoParserDataSource& source, SmH264VideoParserResult& result) override;
    void SetSettings(SmH264VideoParserSettings settings) override;

private:
    std::unique_ptr<CmVideoParserH264Implementation> m_implementation;
};
} // namespace NmMediaProcessing
