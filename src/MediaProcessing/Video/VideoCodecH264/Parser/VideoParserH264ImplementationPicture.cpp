// Picture parameter sets.
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264Implementation.h"

#include "MediaProcessing/Video/VideoCodecCommon/VideoParserError.h"

namespace NmMediaProcessing
{
namespace
{
constexpr uint32_t ChromaFormat444 = 3;
constexpr size_t FourByFourLists = 6;
// The optional tail of a picture parameter set takes at least three bits.
constexpr uint32_t TailBits = 3;
} // namespace

// Reads the fields strictly in stream order, since each one starts where the last ended. The set
// is filled as it goes, so after a failure it holds the fields read so far and must not be stored
// as complete. At level 2 the range checks let values through, so the code below has to cope with
// any value.
bool CmVideoParserH264Implementation::ParsePictureParametersSetRBSP(CmParsedVideoStreamUnitH264PictureParameterSet& pps,
                                                                    SmH264VideoParserResult& result)
{
    pps.SetPicParameterSetId(m_reader.ReadUE());
    // Cleared before the check below throws, so that a caller who catches the error still finds
    // the result marked invalid.
    if (ChecksRanges() && pps.GetPicParameterSetId() > 255)
        result.isValid = false;
    CheckRange(pps.GetPicParameterSetId() > 255, "PicParameterSetId out of legal range", QM_PLACE);
    pps.SetSeqParameterSetId(m_reader.ReadUE());
    CheckRange(pps.GetSeqParameterSetId() > 31, "SeqParameterSetId out of legal range", QM_PLACE);
    pps.SetEntropyCodingModeFlag(m_reader.ReadBit());
    pps.SetPicOrderPresentFlag(m_reader.ReadBit());
    pps.SetNumSliceGroupsMinus1(m_reader.ReadUE());

    // Widened before adding, so that a coded value of 0xFFFFFFFF gives 4294967296 groups and not
    // 0.
    const uint64_t sliceGroups = uint64_t{pps.GetNumSliceGroupsMinus1()} + 1;
    if (pps.GetNumSliceGroupsMinus1() > 0)
    {
        pps.SetSliceGroupMapType(m_reader.ReadUE());
        CheckRange(pps.GetSliceGroupMapType() > 6, "SliceGroupMapType out of legal range", QM_PLACE);
        switch (pps.GetSliceGroupMapType())
        {
        case 0:
        {
            // Each run length is an Exp-Golomb code of at least one bit, so the count is checked
            // against the bits left before the vector is sized by it.
            CheckCountFits(sliceGroups, 1, QM_PLACE);
            std::vector<uint32_t> runLengths(sliceGroups);
            for (uint32_t& runLength : runLengths)
                runLength = m_reader.ReadUE();
            pps.SetRunLengthMinus1(std::move(runLengths));
            break;
        }
        case 2:
        {
            // The last group is the rest of the picture and has no rectangle.
            const uint64_t rectangles = sliceGroups - 1;
            // A rectangle is two Exp-Golomb codes, hence at least two bits. Three slice groups
            // give two rectangles.
            CheckCountFits(rectangles, 2, QM_PLACE);
            std::vector<uint32_t> topLeft(rectangles);
            std::vector<uint32_t> bottomRight(rectangles);
            for (uint64_t i = 0; i < rectangles; ++i)
            {
                topLeft[i] = m_reader.ReadUE();
                bottomRight[i] = m_reader.ReadUE();
            }
            pps.SetTopLeft(std::move(topLeft));
            pps.SetBottomRight(std::move(bottomRight));
            break;
        }
        case 3:
        case 4:
        case 5:
            pps.SetSliceGroupChangeDirectionFlag(m_reader.ReadBit());
            pps.SetSliceGroupChangeRateMinus1(m_reader.ReadUE());
            break;
        case 6:
        {
            pps.SetPicSizeInMapUnitsMinus1(m_reader.ReadUE());
            const uint64_t mapUnits = uint64_t{pps.GetPicSizeInMapUnitsMinus1()} + 1;
            // Group ids have a fixed width just large enough for the highest id: 3 groups need 2
            // bits, so 99 map units take 198 bits. There are at least two groups here, so the
            // width is never 0 and the count check below takes effect.
            const uint32_t bits = CmReaderUtility::CeilLog2(sliceGroups);
            CheckCountFits(mapUnits, bits, QM_PLACE);
            std::vector<uint32_t> groupIds(mapUnits);
            for (uint32_t& groupId : groupIds)
                groupId = m_reader.ReadBits(bits);
            pps.SetSliceGroupId(std::move(groupIds));
            break;
        }
        // Type 1 carries no further fields. Values above 6, which get here at level 2, are treated
        // the same way.
        default: break;
        }
    }

    pps.SetNumRefIdxL0ActiveMinus1(m_reader.ReadUE());
    CheckRange(pps.GetNumRefIdxL0ActiveMinus1() > 31, "NumRefIdxL0ActiveMinus1 out of legal range", QM_PLACE);
    pps.SetNumRefIdxL1ActiveMinus1(m_reader.ReadUE());
    CheckRange(pps.GetNumRefIdxL1ActiveMinus1() > 31, "NumRefIdxL1ActiveMinus1 out of legal range", QM_PLACE);
    pps.SetWeightedPredFlag(m_reader.ReadBit());
    // Two bits can hold 3, which is not a legal value, so the check is still needed.
    pps.SetWeightedBipredIdc(m_reader.ReadBits(2));
    CheckRange(pps.GetWeightedBipredIdc() > 2, "WeightedBipredIdc out of legal range", QM_PLACE);
    pps.SetPicInitQpMinus26(m_reader.ReadSE());
    pps.SetPicInitQsMinus26(m_reader.ReadSE());
    // The value is an offset from 26, so -26 to 25 stands for a starting QS of 0 to 51.
    CheckRange(pps.GetPicInitQsMinus26() < -26 || pps.GetPicInitQsMinus26() > 25, "PicInitQsMinus26 out of legal range",
               QM_PLACE);
    pps.SetChromaQpIndexOffset(m_reader.ReadSE());
    CheckRange(pps.GetChromaQpIndexOffset() < -12 || pps.GetChromaQpIndexOffset() > 12,
               "ChromaQpIndexOffset out of legal range", QM_PLACE);
    pps.SetDeblockingFilterControlPresentFlag(m_reader.ReadBit());
    pps.SetConstrainedIntraPredFlag(m_reader.ReadBit());
    pps.SetRedundantPicCntPresentFlag(m_reader.ReadBit());

    // Sets without the optional tail end here and are complete. The count works because the header
    // step limited reading to the bits before the stop bit; otherwise the stop bit and trailing
    // zeros could pass for a tail.
    if (m_reader.GetReadableBitCount() < TailBits)
        return true;
    pps.SetTransform8x8ModeFlag(m_reader.ReadBit());
    pps.SetPicScalingMatrixPresentFlag(m_reader.ReadBit());
    if (pps.GetPicScalingMatrixPresentFlag())
    {
        // The lists follow the sequence's chroma format: 4:4:4 has an 8x8 list per colour
        // component and prediction kind.
        const CmParsedVideoStreamUnitH264SequenceParameterSet* sps = m_state.FindSPS(pps.GetSeqParameterSetId());
        // The sequence set must already be stored when this one is parsed. If it is not found, the
        // lists are read as for the other chroma formats, with two 8x8 lists.
        const bool is444 = sps != nullptr && sps->GetChromaFormatIdc() == ChromaFormat444;
        std::vector<CmH264ScalingList4x4> lists4x4(FourByFourLists);
        std::vector<CmH264ScalingList8x8> lists8x8(is444 ? 6 : 2);
        // The stream has flags for 8x8 lists only when the 8x8 transform is on. That makes 6 flags
        // without it, 8 with it, and 12 with it in 4:4:4.
        const size_t count = FourByFourLists + (pps.GetTransform8x8ModeFlag() ? lists8x8.size() : 0);
        std::vector<bool> present(count, false);
        for (size_t i = 0; i < count; ++i)
        {
            present[i] = m_reader.ReadBit();
            if (!present[i])
                continue;
            // The 8x8 lists follow the six 4x4 ones, so index 7 is the second 8x8 list. A list
            // whose flag is 0 is skipped but keeps its place, so flags and lists share the same
            // indexes.
            const bool parsed =
                i < FourByFourLists ? ParseScalingList(lists4x4[i]) : ParseScalingList(lists8x8[i - FourByFourLists]);
            if (!parsed)
                return false;
        }
        pps.SetPicScalingListPresentFlag(std::move(present));
        pps.SetScalingLists4x4(std::move(lists4x4));
        pps.SetScalingLists8x8(std::move(lists8x8));
    }
    pps.SetSecondChromaQpIndexOffset(m_reader.ReadSE());
    CheckRange(pps.GetSecondChromaQpIndexOffset() < -12 || pps.GetSecondChromaQpIndexOffset() > 12,
               "SecondChromaQpIndexOffset out of legal range", QM_PLACE);
    return true;
}
} // namespace NmMediaProcessing
