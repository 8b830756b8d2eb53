#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264StateHolder.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
namespace
{
bool MaySwitchSequence(uint32_t nalUnitType)
{
    return nalUnitType == 5 || nalUnitType == 6;
}
} // namespace

void CmVideoParserH264StateHolder::StoreSPS(const CmParsedVideoStreamUnitH264SequenceParameterSet& sps)
{
    if (sps.GetSeqParameterSetId() >= SPSCount)
        throw CmVideoParserError(QM_LOCATION, "SPS-ID out of legal range", IllegalValue);
    m_spsStore[sps.GetSeqParameterSetId()] = sps;
}

void CmVideoParserH264StateHolder::StorePPS(const CmParsedVideoStreamUnitH264PictureParameterSet& pps)
{
    if (pps.GetPicParameterSetId() >= PPSCount)
        throw CmVideoParserError(QM_LOCATION, "PicParameterSetId out of legal range", IllegalValue);
    m_ppsStore[pps.GetPicParameterSetId()] = pps;
}

const CmParsedVideoStreamUnitH264SequenceParameterSet* CmVideoParserH264StateHolder::FindSPS(uint32_t id) const
{
    if (id >= SPSCount || m_spsStore[id].GetSeqParameterSetId() >= SPSCount)
        return nullptr;
    return &m_spsStore[id];
}

const CmParsedVideoStreamUnitH264SequenceParameterSet& CmVideoParserH264StateHolder::GetActiveSPS() const
{
    if (m_activeSPSId >= SPSCount)
        throw CmVideoParserError(QM_LOCATION, "Attempt to get SPS with ID out of legal range", IllegalValue);
    const CmParsedVideoStreamUnitH264SequenceParameterSet& sps = m_spsStore[m_activeSPSId];
    if (sps.GetSeqParameterSetId() >= SPSCount)
        throw CmVideoParserError(QM_LOCATION, "Attempt to get SPS with ID that is not known by the parser",
                                 IllegalValue);
    return sps;
}

const CmParsedVideoStreamUnitH264PictureParameterSet& CmVideoParserH264StateHolder::GetActivePPS() const
{
    if (m_activePPSId >= PPSCount)
        throw CmVideoParserError(QM_LOCATION, "Attempt to get PPS with ID out of legal range", IllegalValue);
    const CmParsedVideoStreamUnitH264PictureParameterSet& pps = m_ppsStore[m_activePPSId];
    if (pps.GetPicParameterSetId() >= PPSCount)
        throw CmVideoParserError(QM_LOCATION, "Attempt to get PPS with ID that is not known by the parser",
                                 IllegalValue);
    return pps;
}

const CmParsedVideoStreamUnitH264SequenceParameterSet& CmVideoParserH264StateHolder::GetSPSForMessage() const
{
    // The SEI units of a stream's first access unit come before the IDR slice that activates the
    // sequence; with one sequence stored there is no doubt which it will be.
    if (m_activeSPSId == NoneActive)
    {
        const CmParsedVideoStreamUnitH264SequenceParameterSet* only = nullptr;
        for (uint32_t id = 0; id < SPSCount; ++id)
        {
            if (const auto* sps = FindSPS(id))
            {
                if (only != nullptr)
                    return GetActiveSPS();
                only = sps;
            }
        }
        if (only != nullptr)
            return *only;
    }
    return GetActiveSPS();
}

bool CmVideoParserH264StateHolder::SetActiveSPS(uint32_t id, uint32_t nalUnitType)
{
    if (id >= SPSCount)
    {
        if (m_settings.validationLevel == 0)
            return false;
        throw CmVideoParserError(QM_LOCATION, "Attempt to set SPS with ID out of legal range", IllegalValue);
    }
    if (!MaySwitchSequence(nalUnitType))
        return false;
    m_activeSPSId = id;
    return true;
}

bool CmVideoParserH264StateHolder::SetActivePPS(uint32_t id, uint32_t nalUnitType)
{
    if (id >= PPSCount)
        throw CmVideoParserError(QM_LOCATION, "Attempt to get PPS with ID out of legal range", IllegalValue);
    const CmParsedVideoStreamUnitH264PictureParameterSet& pps = m_ppsStore[id];
    if (pps.GetPicParameterSetId() >= PPSCount)
    {
        if (m_settings.validationLevel == 0)
            return false;
        throw CmVideoParserError(
            QM_LOCATION,
            "Attempt to set a PPS active that doesnt exists. Either the read value is bad or a PPS has been lost",
            IllegalValue);
    }
    if (id == m_activePPSId)
        return true;
    const uint32_t spsId = pps.GetSeqParameterSetId();
    if (spsId != m_activeSPSId)
    {
        if (spsId >= SPSCount)
        {
            if (m_settings.validationLevel == 0)
                return false;
            throw CmVideoParserError(QM_LOCATION, "Attempt to set SPS with ID out of legal range", IllegalValue);
        }
        if (!MaySwitchSequence(nalUnitType))
            return false;
        m_activeSPSId = spsId;
    }
    m_activePPSId = id;
    return true;
}
} // namespace NmMediaProcessing
