/*
 * Compares scaling lists and moves them to and from text through the virtual accessors, so one
 * implementation serves both sizes. Dump writes a title, the values and the default flag, and Load
 * consumes them in that order. The size isn't restored from the text: the caller must load into a
 * list of the right size.
 */
#include "MediaProcessing/Video/VideoCodecH264/Parser/H264ScalingList.h"

#include "MediaProcessing/Video/VideoCodecH264/Parser/ParsedUnitText.h"

namespace NmMediaProcessing
{
using namespace NmUnitText;

bool CmH264ScalingList::IsEqual(const CmH264ScalingList& other) const
{
    // Comparing sizes first keeps the index below valid for both lists.
    if (GetSize() != other.GetSize() || GetUseDefaultScalingMatrixFlag() != other.GetUseDefaultScalingMatrixFlag())
        return false;
    for (size_t i = 0; i < GetSize(); ++i)
    {
        if (GetValue(i) != other.GetValue(i))
            return false;
    }
    return true;
}

void CmH264ScalingList::Dump(std::ostream& out) const
{
    // The title contains no spaces, so Load passes it with one SkipWord.
    WriteTitle(out, GetSize() == 16 ? "========Scaling=List=4x4=Content============="
                                    : "========Scaling=List=8x8=Content=============");
    for (size_t i = 0; i < GetSize(); ++i)
        WriteEntry(out, "m_scalingList ", i, GetValue(i));
    WriteField(out, "m_useDefaultScalingMatrixFlag ", GetUseDefaultScalingMatrixFlag());
}

void CmH264ScalingList::Load(std::istream& in)
{
    SkipWord(in);
    for (size_t i = 0; i < GetSize() && in; ++i)
    {
        uint32_t value = 0;
        ReadEntry(in, value);
        // After a failed read the old value stays and the loop ends.
        if (in)
            SetValue(value, i);
    }
    bool useDefault = GetUseDefaultScalingMatrixFlag();
    ReadField(in, useDefault);
    SetUseDefaultScalingMatrixFlag(useDefault);
}
} // namespace NmMediaProcessing
