/*
 * Collects touching slices in m_slices and turns each run into one result. Transform either
 * extends the open run or closes it with Finish and opens the next with Start. A gap or a null
 * closes a run, while out-of-band items pass without affecting it. A run still open when a call
 * ends continues in the next one.
 */
#include "Toolkits/MetadataSearch/Pipeline/DataSequencerNotTracked.h"

#include "Primitives/Common/ClassMemo.h"
#include "Toolkits/MetadataSearch/Pipeline/SequencedResult.h"
#include "Toolkits/MetadataSearch/Pipeline/SlicedData.h"

namespace NmToolkit
{
DataList CmDataSequencerNotTracked::Transform(DataList input)
{
    DataList output;
    for (auto& item : input)
    {
        if (!item)
        {
            if (m_open)
                output.push_back(Finish());
            output.push_back(nullptr);
        }
        else if (IsOutOfBand(*item))
            output.push_back(std::move(item));
        else if (NmCommon::CastByClass<const CmSlicedData>(item.get()) != nullptr)
        {
            // Contiguous means exactly equal times: 0-10 and 10-15 join, 0-10 and 11-15 do not.
            if (m_open && item->GetBeginTimeStamp() == m_end)
            {
                // Has to be read before the move below empties `item`.
                m_end = item->GetEndTimeStamp();
                m_slices.push_back(std::move(item));
                continue;
            }
            if (m_open)
                output.push_back(Finish());
            Start(item);
        }
    }
    return output;
}

void CmDataSequencerNotTracked::Start(const std::shared_ptr<ImData>& slice)
{
    m_begin = slice->GetBeginTimeStamp();
    m_end = slice->GetEndTimeStamp();
    m_slices.assign(1, slice);
    m_open = true;
}

std::shared_ptr<ImData> CmDataSequencerNotTracked::Finish()
{
    // Needs at least one slice, which Start provides; of four slices the third is taken.
    const ImData& middle = *m_slices[m_slices.size() / 2];
    const auto* search = NmCommon::CastByClass<const ImSearchData>(&middle);
    auto result = MakeSequencedResult(m_begin, m_end, search != nullptr ? search->GetText() : std::string(),
                                      middle.GetBeginTimeStamp());
    m_open = false;
    m_slices.clear();
    return result;
}
} // namespace NmToolkit
