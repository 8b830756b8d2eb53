#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedUnitText.h"

#include "MediaProcessing/Video/VideoCodecCommon/ReaderUtility.h"

namespace NmMediaProcessing::NmUnitText
{
uint64_t MostInUnit(uint64_t bitsEach)
{
    constexpr uint64_t UnitBits = 8 * CmReaderUtility::MaximumUnitBytes;
    return UnitBits / (bitsEach == 0 ? 1 : bitsEach);
}

bool NextWordStartsWith(std::istream& in, char first)
{
    if (!in)
        return false;
    // Skipping to the end of the text sets the end-of-file state only, which leaves a completed
    // load a success.
    in >> std::ws;
    return !in.eof() && in.peek() == std::char_traits<char>::to_int_type(first);
}
} // namespace NmMediaProcessing::NmUnitText
