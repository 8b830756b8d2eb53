/*
 * Text form of the units that have little or no body to show. Dump writes the base class's header
 * section and then a title that names the kind of unit; Load is given the stream at that title and
 * steps over it. The access unit delimiter alone adds a field, and so it alone has its own
 * comparison here; the others rely on the base class, which compares the header and the class.
 */
#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedVideoStreamUnitH264SimpleUnits.h"

#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedUnitText.h"

namespace NmMediaProcessing
{
using namespace NmUnitText;

namespace
{
// Each title has equals signs where blanks would stand, so that it reads as a single word and one
// SkipWord passes it.
constexpr const char* UnspecifiedTitle = "========Unspecified=Content=================";
constexpr const char* AccessUnitDelimiterTitle = "========Access=Unit=Delimiter=Content=======";
constexpr const char* EndOfSequenceTitle = "========End=Of=Sequence=Content=============";
constexpr const char* EndOfStreamTitle = "========End=Of=Stream=Content===============";
constexpr const char* FillerDataTitle = "========Filler=Data=Content=================";
constexpr const char* ReservedTitle = "========Reserved=Content====================";
} // namespace

void CmParsedVideoStreamUnitH264Unspecified::Dump(std::ostream& out) const
{
    CmParsedVideoStreamUnitH264::Dump(out);
    WriteTitle(out, UnspecifiedTitle);
}

void CmParsedVideoStreamUnitH264Unspecified::Load(std::istream& in)
{
    // Reading the title leaves the stream at the end of this unit's text; the header values have
    // to be set by the caller.
    SkipWord(in);
}

void CmParsedVideoStreamUnitH264AccessUnitDelimiter::Reset()
{
    // The base class's Reset is not called, since it would clear the header too.
    m_primary_pic_type = 0;
}

bool CmParsedVideoStreamUnitH264AccessUnitDelimiter::IsEqual(const ImParsedVideoStreamUnit& other) const
{
    // The order matters: the cast on the right is valid only after the base comparison has found
    // both units to be of the same class.
    return CmParsedVideoStreamUnitH264::IsEqual(other) &&
           m_primary_pic_type ==
               static_cast<const CmParsedVideoStreamUnitH264AccessUnitDelimiter&>(other).m_primary_pic_type;
}

void CmParsedVideoStreamUnitH264AccessUnitDelimiter::Dump(std::ostream& out) const
{
    CmParsedVideoStreamUnitH264::Dump(out);
    WriteTitle(out, AccessUnitDelimiterTitle);
    WriteField(out, "m_primary_pic_type ", m_primary_pic_type);
}

void CmParsedVideoStreamUnitH264AccessUnitDelimiter::Load(std::istream& in)
{
    // Skips the title; the stream then stands at the label of the one field.
    SkipWord(in);
    ReadField(in, m_primary_pic_type);
}

void CmParsedVideoStreamUnitH264EndOfSequence::Dump(std::ostream& out) const
{
    CmParsedVideoStreamUnitH264::Dump(out);
    // No field follows, so the text of this unit is four lines: the header's title, its two fields
    // and this title.
    WriteTitle(out, EndOfSequenceTitle);
}

void CmParsedVideoStreamUnitH264EndOfSequence::Load(std::istream& in)
{
    SkipWord(in);
}

void CmParsedVideoStreamUnitH264EndOfStream::Dump(std::ostream& out) const
{
    CmParsedVideoStreamUnitH264::Dump(out);
    WriteTitle(out, EndOfStreamTitle);
}

void CmParsedVideoStreamUnitH264EndOfStream::Load(std::istream& in)
{
    SkipWord(in);
}

void CmParsedVideoStreamUnitH264FillerData::Dump(std::ostream& out) const
{
    CmParsedVideoStreamUnitH264::Dump(out);
    WriteTitle(out, FillerDataTitle);
}

// Leaves the filler byte as it was, since the text does not carry it.
void CmParsedVideoStreamUnitH264FillerData::Load(std::istream& in)
{
    SkipWord(in);
}

void CmParsedVideoStreamUnitH264Reserved::Dump(std::ostream& out) const
{
    CmParsedVideoStreamUnitH264::Dump(out);
    WriteTitle(out, ReservedTitle);
}

void CmParsedVideoStreamUnitH264Reserved::Load(std::istream& in)
{
    SkipWord(in);
}
} // namespace NmMediaProcessing
