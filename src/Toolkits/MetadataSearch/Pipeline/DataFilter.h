#pragma once

#include "Toolkits/MetadataSearch/Pipeline/DataTransformer.h"

#include <map>
#include <set>
#include <string>

namespace NmToolkit
{
class CmSlicedData;

// Keeps, in every slice, only the results of the objects for which every declared property is
// present in the slice: a search is the conjunction of its declarations. Results without an
// object id count for every object of their slice, and survive themselves only when such results
// alone cover every declaration. Slices left empty are dropped.
class CmDataFilter : public ImDataTransformer
{
public:
    // `declarations`: property name to declaration text; the names are the required ones.
    explicit CmDataFilter(const std::map<std::string, std::string>& declarations);

    DataList Transform(DataList input) override;

private:
    void Filter(CmSlicedData& slice) const;

    std::set<std::string> m_required;
};
} // namespace NmToolkit
