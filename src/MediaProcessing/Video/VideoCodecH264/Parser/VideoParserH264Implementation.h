#pragma once

#include "Primitives/Common/Location.h"

#include "MediaProcessing/Video/VideoCodecCommon/ReaderUtility.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/H264SupplementalEnhancementInformationMessage.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/H264VideoParserResult.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/H264VideoParserSettings.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264SequenceParameterSetExtension.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264Slices.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264SupplementalEnhancementInformation.h"
#include "MediaProcessing/Video/VideoCodecH264/Parser/VideoParserH264StateHolder.h"

#include <cstdint>
#include <memory>

namespace NmMediaProcessing
{
// The H.264 parser: ParseVideoUnit takes one NAL unit at a time, parses it into its unit object,
// keeps the parameter sets and places the unit in its access unit. The syntax operations below it
// work on the unit attached with AttachUnit, its start code and header read with
// ParseNALAnnexBData and ParseNALUnitHeader, then its body with the operation of its kind. Range
// checks and missing parameter sets fail quietly (false) or throw CmVideoParserError as the
// validation level says; a unit cut short throws code 3. A large object (the parameter-set
// stores), used by one thread at a time.
class CmVideoParserH264Implementation
{
public:
    CmVideoParserH264Implementation() = default;
    CmVideoParserH264Implementation(const CmVideoParserH264Implementation&) = delete;
    CmVideoParserH264Implementation& operator=(const CmVideoParserH264Implementation&) = delete;

    // Forgets the unit and the access unit under way; the parameter-set stores stay.
    void Reset();
    // Parses the one NAL unit, start code included, that `source` holds, and reports it in
    // `result`: its kind, ids, place in the access units, and, as the settings ask, the unit
    // object, its user data and the picture size. Clears only the result's unit first. False, with
    // the validity flag cleared, when the unit fails quietly; the parser's errors are thrown. The
    // source stays the caller's and must outlive the call.
    bool ParseVideoUnit(const ImVideoParserDataSource& source, SmH264VideoParserResult& result);
    // A new picture size in `result`: the active sequence's cropped size.
    void AttachPictureSize(SmH264VideoParserResult& result) const;

    void SetSettings(const SmH264VideoParserSettings& settings);
    const SmH264VideoParserSettings& GetSettings() const { return m_settings; }
    CmVideoParserH264StateHolder& GetStateHolder() { return m_state; }
    const CmVideoParserH264StateHolder& GetStateHolder() const { return m_state; }

    // Reads `source` from its first byte; the source stays the caller's and must outlive the
    // unit's parse.
    void AttachUnit(const ImVideoParserDataSource& source);
    // Reads the start code, accepting any number of leading zero bytes. False at level 0, else
    // code 3 "Annex B not correct or not present", when there is none.
    bool ParseNALAnnexBData();
    // Reads the unit header and, except for end of sequence and end of stream, limits reading to
    // the bits before the RBSP stop bit.
    void ParseNALUnitHeader();
    uint32_t GetNalRefIdc() const { return m_nal_ref_idc; }
    uint32_t GetNalUnitType() const { return m_nal_unit_type; }
    bool HasFourByteStartCode() const { return m_fourByteStartCode; }

    // Sequence parameter sets and their extension. The size is derived, cropped on all four sides.
    bool ParseSequenceParametersSetRBSP(CmParsedVideoStreamUnitH264SequenceParameterSet& sps,
                                        SmH264VideoParserResult& result);
    bool ParseVideoUsabilityInformation(SmH264VUIParameters& vui);
    bool ParseHRDParameters(SmH264HRDParameters& hrd);
    bool ParseScalingList(CmH264ScalingList& list);
    bool ParseSequenceParametersSetExtensionRBSP(CmParsedVideoStreamUnitH264SequenceParameterSetExtension& extension);

    // Picture parameter sets; the scaling lists follow the chroma format of the stored sequence
    // the set names.
    bool ParsePictureParametersSetRBSP(CmParsedVideoStreamUnitH264PictureParameterSet& pps,
                                       SmH264VideoParserResult& result);

    // Slice headers activate the parameter sets they name and set the result's picture
    // structure; range failures clear its validity flag and give false.
    bool ParseSliceHeader(SmH264SliceHeader& header, SmH264VideoParserResult& result);
    bool ParsePredWeightTable(const SmH264SliceHeader& header);
    bool ParseSliceDataPartitionA(CmParsedVideoStreamUnitH264SliceDataPartitionA& partition,
                                  SmH264VideoParserResult& result);
    bool ParseSliceDataPartitionB(CmParsedVideoStreamUnitH264SliceDataPartitionB& partition);
    bool ParseSliceDataPartitionC(CmParsedVideoStreamUnitH264SliceDataPartitionC& partition);

    // The messages of an SEI unit, appended to `unit` in stream order; false when one fails.
    bool ParseSupplementalEnhancementInformationRBSP(
        CmParsedVideoStreamUnitH264SupplementalEnhancementInformation& unit, SmH264VideoParserResult& result);
    // Replaces the base message in `slot` by the one of `payloadType` and reads it, then the
    // payload's alignment bits.
    bool ParseSEIPayload(std::unique_ptr<CmH264SupplementalEnhancementInformationMessage>& slot, uint32_t payloadType,
                         uint64_t payloadSize, SmH264VideoParserResult& result);
    bool ParseSEIMessageBufferingPeriod(CmH264SEIMessageBufferingPeriod& message);
    bool ParseSEIMessagePicTiming(CmH264SEIMessagePicTiming& message);
    bool ParseSEIMsgDataUnregistered(CmH264SEIMessageUserDataUnregistered& message, uint64_t payloadSize);

private:
    // Range checks are made at validation levels 0 and 1.
    bool ChecksRanges() const { return m_settings.validationLevel <= 1; }
    // Throws code 1 with `message` when `outOfRange` and range checks are on; the error names the
    // calling operation.
    void CheckRange(bool outOfRange, const char* message, const NmError::SmSourcePlace& where) const;
    // Throws code 3 unless `count` elements of at least `bitsEach` bits fit in the bits left, so
    // that a count read from the stream never sizes more than the unit can hold.
    void CheckCountFits(uint64_t count, uint64_t bitsEach, const NmError::SmSourcePlace& where) const;
    void ParseSliceDataPartitionBC(uint32_t& sliceId, uint32_t& redundantPicCnt);
    // The body of the current unit and its access-unit decision.
    bool ParseUnitBody(std::unique_ptr<CmParsedVideoStreamUnitH264>& unit, SmH264VideoParserResult& result);

    CmReaderUtility m_reader;
    CmVideoParserH264StateHolder m_state;
    SmH264VideoParserSettings m_settings;
    uint32_t m_nal_ref_idc = 0;
    uint32_t m_nal_unit_type = 0;
    bool m_fourByteStartCode = false;
};
} // namespace NmMediaProcessing
