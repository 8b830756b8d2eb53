// Whole NAL units: the unit object of each type, its body and its place in the access units.
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264Implementation.h"

#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264SimpleUnits.h"

namespace NmMediaProcessing
{
namespace
{
// Stands in referencedId for a sequence parameter set, which refers to no other set.
constexpr uint32_t NoId = 0xFFFFFFFF;
// Values of parameterSetKind, which tells which kind of set parameterSetId belongs to.
constexpr uint32_t SequenceParameterSet = 1;
constexpr uint32_t PictureParameterSet = 2;
// Values of unitCategory. Sequence sets, picture sets, slices and partition A receive one in
// ParseUnitBody.
constexpr uint32_t CategorySPS = 0;
constexpr uint32_t CategoryPPS = 1;
constexpr uint32_t CategorySlice = 2;
// nal_unit_type 24 to 31 are left unspecified for other systems; the parser refuses them.
constexpr uint32_t FirstUnparsedType = 24;

// The slot owns the new unit through its base type, while the caller gets a reference to the
// concrete type and needs no cast. The reference is good only as long as the slot still holds the
// unit. Anything the slot held before is destroyed.
template <class Unit> Unit& Make(std::unique_ptr<CmParsedVideoStreamUnitH264>& slot)
{
    auto unit = std::make_unique<Unit>();
    Unit& made = *unit;
    slot = std::move(unit);
    return made;
}
} // namespace

// Returns the parser to its state before the first unit. The settings are left as they are.
void CmVideoParserH264Implementation::Reset()
{
    m_nal_ref_idc = 0;
    m_nal_unit_type = 0;
    m_fourByteStartCode = false;
    m_reader.Clear();
    m_state.Reset();
}

// Needs an active sequence parameter set, so it is called only after a slice header has activated
// one. The size is the cropped one computed when that set was parsed.
void CmVideoParserH264Implementation::AttachPictureSize(SmH264VideoParserResult& result) const
{
    const CmParsedVideoStreamUnitH264SequenceParameterSet& sps = m_state.GetActiveSPS();
    result.pictureSize = std::make_unique<SmH264PictureSize>(SmH264PictureSize{sps.GetWidth(), sps.GetHeight()});
}

// Takes one unit through start code, header, body and access unit state. Each step needs what the
// one before left in the members, and false from any of them marks the result invalid.
bool CmVideoParserH264Implementation::ParseVideoUnit(const ImVideoParserDataSource& source,
                                                     SmH264VideoParserResult& result)
{
    // Cleared first so that a failure, or a run that keeps no units, does not leave the unit of an
    // earlier call in the result.
    result.parsedUnit.reset();
    const auto fail = [&result]
    {
        result.isValid = false;
        return false;
    };
    m_reader.SetWorkData(source);
    if (!ParseNALAnnexBData())
        return fail();
    m_state.SetLongStartCode(m_fourByteStartCode);
    ParseNALUnitHeader();
    // The state sees the type before the limit is tested, so it is also told of types from 24
    // upward.
    if (!m_state.AcceptUnitType(m_nal_unit_type) || m_nal_unit_type >= FirstUnparsedType)
        return fail();
    // Held locally until the body has been parsed. If units are not kept, it is destroyed on
    // return.
    std::unique_ptr<CmParsedVideoStreamUnitH264> unit;
    if (!ParseUnitBody(unit, result))
        return fail();
    if (m_settings.keepParsedUnit)
        result.parsedUnit = std::move(unit);
    result.isValid = true;
    return true;
}

// The cases follow one pattern: create the unit, copy the NAL header into it, parse the body if it
// has one that is read, then hand the unit to the state. The state comes last so that it never
// receives a unit whose body failed to parse.
bool CmVideoParserH264Implementation::ParseUnitBody(std::unique_ptr<CmParsedVideoStreamUnitH264>& unit,
                                                    SmH264VideoParserResult& result)
{
    const auto header = [this](CmParsedVideoStreamUnitH264& made)
    {
        made.SetNalUnitType(m_nal_unit_type);
        made.SetNalRefIdc(m_nal_ref_idc);
    };
    switch (m_nal_unit_type)
    {
    case 0:
    {
        auto& other = Make<CmParsedVideoStreamUnitH264Unspecified>(unit);
        header(other);
        return m_state.SetOtherInState(other, result);
    }
    case 1:
    case 5:
    {
        auto& slice = Make<CmParsedVideoStreamUnitH264SliceLayerWithoutPartitioning>(unit);
        header(slice);
        if (!ParseSliceHeader(slice.GetSliceHeader(), result))
            return false;
        // The reference and category are filled in before the state call, which receives the same
        // result.
        result.referencedId = slice.GetSliceHeader().pic_parameter_set_id;
        result.unitCategory = CategorySlice;
        if (!m_state.SetSLWPInState(slice, result))
            return false;
        // Left until the state has accepted the slice. Types 1 and 5 are the only ones that attach
        // a size.
        if (m_settings.attachPictureSize)
            AttachPictureSize(result);
        return true;
    }
    case 2:
    {
        auto& partition = Make<CmParsedVideoStreamUnitH264SliceDataPartitionA>(unit);
        header(partition);
        if (!ParseSliceDataPartitionA(partition, result))
            return false;
        result.referencedId = partition.GetSliceHeader().pic_parameter_set_id;
        result.unitCategory = CategorySlice;
        return m_state.SetSDPAInState(partition, result);
    }
    case 3:
    {
        auto& partition = Make<CmParsedVideoStreamUnitH264SliceDataPartitionB>(unit);
        header(partition);
        // The short circuit keeps a partition that failed to parse away from the state.
        return ParseSliceDataPartitionB(partition) && m_state.SetSDPBCInState(partition, result);
    }
    case 4:
    {
        auto& partition = Make<CmParsedVideoStreamUnitH264SliceDataPartitionC>(unit);
        header(partition);
        return ParseSliceDataPartitionC(partition) && m_state.SetSDPBCInState(partition, result);
    }
    case 6:
    {
        auto& sei = Make<CmParsedVideoStreamUnitH264SupplementalEnhancementInformation>(unit);
        header(sei);
        return ParseSupplementalEnhancementInformationRBSP(sei, result) && m_state.SetSEIInState(sei, result);
    }
    case 7:
    {
        auto& sps = Make<CmParsedVideoStreamUnitH264SequenceParameterSet>(unit);
        header(sps);
        if (!ParseSequenceParametersSetRBSP(sps, result))
            return false;
        result.referencedId = NoId;
        result.unitCategory = CategorySPS;
        result.parameterSetId = sps.GetSeqParameterSetId();
        result.parameterSetKind = SequenceParameterSet;
        return m_state.SetSPSInState(sps, result);
    }
    case 8:
    {
        auto& pps = Make<CmParsedVideoStreamUnitH264PictureParameterSet>(unit);
        header(pps);
        if (!ParsePictureParametersSetRBSP(pps, result))
            return false;
        // A picture set carries two ids: the sequence set it refers to goes into referencedId, its
        // own into parameterSetId.
        result.referencedId = pps.GetSeqParameterSetId();
        result.unitCategory = CategoryPPS;
        result.parameterSetId = pps.GetPicParameterSetId();
        result.parameterSetKind = PictureParameterSet;
        return m_state.SetPPSInState(pps, result);
    }
    case 9:
    {
        auto& delimiter = Make<CmParsedVideoStreamUnitH264AccessUnitDelimiter>(unit);
        header(delimiter);
        // The three bits of primary_pic_type are the whole content of a delimiter.
        delimiter.SetPrimaryPicType(m_reader.ReadBits(3));
        return m_state.SetAUDInState(delimiter, result);
    }
    case 10:
    {
        auto& end = Make<CmParsedVideoStreamUnitH264EndOfSequence>(unit);
        header(end);
        return m_state.SetEOSeqInState(end, result);
    }
    case 11:
    {
        auto& end = Make<CmParsedVideoStreamUnitH264EndOfStream>(unit);
        header(end);
        return m_state.SetEOStreamInState(end, result);
    }
    case 12:
    {
        // The filler bytes are not read; the unit records only its header.
        auto& filler = Make<CmParsedVideoStreamUnitH264FillerData>(unit);
        header(filler);
        return m_state.SetOtherInState(filler, result);
    }
    case 13:
    {
        auto& extension = Make<CmParsedVideoStreamUnitH264SequenceParameterSetExtension>(unit);
        header(extension);
        if (!ParseSequenceParametersSetExtensionRBSP(extension))
            return false;
        // The extension refers to the sequence set it extends. No category is set for it.
        result.referencedId = extension.GetSeqParameterSetId();
        return m_state.SetOtherInState(extension, result);
    }
    case 19:
    {
        // An auxiliary picture's slice belongs to the primary picture before it.
        auto& slice = Make<CmParsedVideoStreamUnitH264SliceLayerWithoutPartitioning>(unit);
        header(slice);
        // Parsed like a primary slice, but passed on as an other unit, with no reference, category
        // or picture size set here.
        return ParseSliceHeader(slice.GetSliceHeader(), result) && m_state.SetOtherInState(slice, result);
    }
    // Reached by types 14 to 18 and 20 to 23, since ParseVideoUnit has already turned away those
    // from 24 upward. Their bodies are not read.
    default:
    {
        auto& reserved = Make<CmParsedVideoStreamUnitH264Reserved>(unit);
        header(reserved);
        return m_state.SetOtherInState(reserved, result);
    }
    }
}
} // namespace NmMediaProcessing
