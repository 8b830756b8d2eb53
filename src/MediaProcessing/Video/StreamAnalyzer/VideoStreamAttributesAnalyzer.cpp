/*
 * Reads codec, interlacing and orientation from a video packet and reports whether they differ
 * from the last packet accepted. The sequence analyzer first decides whether the packet continues
 * the stream; AnalyzeAttributes then judges the fields and keeps them in m_last for the next call.
 * m_sequence is made on demand by AnalyzeInSequence and dropped by Analyze and Reset.
 */
#include "MediaProcessing/Video/StreamAnalyzer/VideoStreamAttributesAnalyzer.h"

#include "Primitives/GenericByteData/GenericByteData.h"
#include "Primitives/GenericByteData/RawVideoByteDataAccess.h"

namespace NmMediaProcessing
{
CmVideoStreamAttributesAnalyzer::CmVideoStreamAttributesAnalyzer()
{
    Reset();
}

CmVideoStreamAttributesAnalyzer::~CmVideoStreamAttributesAnalyzer() = default;

bool CmVideoStreamAttributesAnalyzer::Analyze(const NmGenericByteData::CmGenericByteData& packet,
                                              SmVideoStreamAttributesResult& result)
{
    // The next AnalyzeInSequence therefore starts a new sequence, though the attributes read here
    // are still kept in m_last.
    m_sequence.reset();
    return AnalyzeAttributes(packet, false, result);
}

bool CmVideoStreamAttributesAnalyzer::AnalyzeInSequence(const NmGenericByteData::CmGenericByteData& packet,
                                                        SmVideoStreamAttributesResult& result)
{
    if (!m_sequence)
        m_sequence = std::make_unique<CmByteDataSequenceSpecificAnalyzer>();
    SmSequenceAnalysisResult sequence;
    // A jump in time ends the stream only on a frame that is not a key frame; a key frame goes on,
    // as it is compared with nothing. The caller's result is not written on this path.
    if (!m_sequence->Analyze(packet, sequence) ||
        (sequence.m_kind == SequenceTimeDiscontinuity && !sequence.m_keyFrame))
    {
        Reset();
        return false;
    }
    // A frame of a sequence whose key frame was missed has nothing to be compared with.
    return AnalyzeAttributes(packet, sequence.m_kind != SequenceKeyFrameMissing, result);
}

void CmVideoStreamAttributesAnalyzer::Reset()
{
    m_sequence.reset();
    m_last = SmVideoStreamAttributesResult();
    // Has to follow the assignment above, which puts the codec back to 0.
    m_last.m_codec = 1;
    m_lastOrientationCode = 0;
}

bool CmVideoStreamAttributesAnalyzer::AnalyzeAttributes(const NmGenericByteData::CmGenericByteData& packet,
                                                        bool continuity, SmVideoStreamAttributesResult& result)
{
    const NmGenericByteData::CmRawVideoByteDataAccess access(packet, false);
    if (access.m_payload == nullptr)
    {
        Reset();
        return false;
    }
    // Starting from the defaults leaves the kind at AttributesUnchanged unless a branch below sets
    // it, and clears what the caller's last packet left.
    result = SmVideoStreamAttributesResult();
    result.m_codec = access.m_codec;
    result.m_interlaced = access.IsInterlaced();
    result.m_fieldOrder = access.GetFieldOrderFlag();
    result.m_interlaceKind = access.m_interlacingMode;
    result.m_orientationCode = access.m_orientationCode;

    // Inconsistency is tested first and wins: a progressive packet with the field order set is
    // reported so even if its codec changed too.
    if (!result.m_interlaced && (result.m_fieldOrder || result.m_interlaceKind != 0))
        result.m_kind = AttributesInconsistent;
    else if (continuity && !access.IsKeyFrame())
    {
        // The interlace kind matters only between two interlaced packets.
        const bool interlaceKindChanged =
            result.m_interlaced && m_last.m_interlaced && result.m_interlaceKind != m_last.m_interlaceKind;
        const bool changed = result.m_codec != m_last.m_codec || result.m_orientationCode != m_lastOrientationCode ||
                             result.m_interlaced != m_last.m_interlaced || result.m_fieldOrder != m_last.m_fieldOrder ||
                             interlaceKindChanged;
        if (changed)
            result.m_kind = AttributesChanged;
    }
    // Key frames and inconsistent packets are remembered as well, so the next comparison is with
    // the latest packet read, not with the last consistent one.
    m_last = result;
    m_lastOrientationCode = result.m_orientationCode;
    return true;
}
} // namespace NmMediaProcessing
