#pragma once

#include "Toolkits/MetadataSearch/Pipeline/DataTransformer.h"

#include <map>
#include <set>
#include <string>
#include <vector>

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
    // The declarations seen for one object of a slice, the empty name standing for the results
    // without one.
    struct SmObject
    {
        std::string name;
        std::vector<const std::string*> properties;
    };

    void Filter(CmSlicedData& slice);

    std::set<std::string> m_required;
    // Kept from slice to slice, so that their storage is not allocated anew for each; entries
    // beyond m_objectCount are spare.
    std::vector<SmObject> m_objects;
    size_t m_objectCount = 0;
    std::vector<const std::string*> m_kept;
};
} // namespace NmToolkit
