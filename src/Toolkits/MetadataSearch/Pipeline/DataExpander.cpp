/*
 * Holds back the samples of the latest begin time in m_pending until their end is known. A sample
 * with a later begin sends them on as CmExpandedData ending there; a closing window or a null
 * sends them on as they are. m_pending and m_depth persist between calls, so a window may span
 * several inputs.
 */
#include "Toolkits/MetadataSearch/Pipeline/DataExpander.h"

#include "Primitives/Common/ClassMemo.h"
#include "Toolkits/MetadataSearch/Pipeline/ExpandedData.h"
#include "Toolkits/MetadataSearch/Host/SearchEngineData.h"

namespace NmToolkit
{
DataList CmDataExpander::Transform(DataList input)
{
    DataList output;
    const auto flush = [&]
    {
        output.insert(output.end(), m_pending.begin(), m_pending.end());
        m_pending.clear();
    };
    for (auto& item : input)
    {
        if (!item)
        {
            flush();
            output.push_back(nullptr);
            continue;
        }
        if (IsOutOfBand(*item))
        {
            output.push_back(std::move(item));
            continue;
        }
        const auto* sample = NmCommon::CastByClass<const CmSearchEngineData>(item.get());
        if (sample == nullptr)
            continue;
        // Starts are counted before the depth test and stops after it, so the samples that open
        // and close a window are themselves let through.
        if (sample->IsStart())
            ++m_depth;
        if (m_depth > 0)
        {
            const int64_t begin = sample->GetBeginTimeStamp();
            if (m_pending.empty() || m_pending.front()->GetBeginTimeStamp() == begin)
                m_pending.push_back(item);
            else if (m_pending.front()->GetBeginTimeStamp() < begin)
            {
                // Samples 0-1 and 4-5 in one window leave as 0-4 and, when the window closes, 4-5.
                for (auto& pending : m_pending)
                    output.push_back(std::make_shared<CmExpandedData>(std::move(pending), begin));
                m_pending.assign(1, item);
            }
        }
        if (sample->IsStop() && --m_depth == 0)
            flush();
    }
    return output;
}
} // namespace NmToolkit
