#pragma once

#include "Primitives/Common/ClassMemo.h"
#include "Toolkits/Framework/Core/Data.h"
#include "Toolkits/Framework/Core/OutOfBandData.h"

#include <list>
#include <memory>

// The search result stream: shared items in which an empty pointer ends the stream; errors travel
// as out-of-band items (CmQueryError) with begin time 0; times are milliseconds since 1970 UTC,
// compared as signed numbers.
namespace NmToolkit
{
using DataList = std::list<std::shared_ptr<ImData>>;

// The string property naming the declaration whose query delivered a search result.
inline constexpr char SearchPropertyName[] = "PropertyName";

// One stage of a search's result stream. A transformer keeps its state between calls: what it
// holds it releases when the end marker comes, before passing the marker on. Out-of-band items
// keep their place (unless a stage says otherwise); items of kinds a stage does not handle are
// dropped. One instance serves one task or one group and is never called by two threads at once.
class ImDataTransformer
{
public:
    virtual ~ImDataTransformer() = default;
    // The output for `input`, which may hold items made from earlier input, or nothing.
    virtual DataList Transform(DataList input) = 0;
};

// Errors and other items beside the results. Every stage asks this of every item.
inline bool IsOutOfBand(const ImData& item)
{
    thread_local NmCommon::CmClassMemo<bool> memo;
    return memo.Get(item, [](const ImData& data) { return dynamic_cast<const ImOutOfBandData*>(&data) != nullptr; });
}
} // namespace NmToolkit
