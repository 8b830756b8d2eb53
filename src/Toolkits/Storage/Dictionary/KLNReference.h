#pragma once

#include "Toolkits/Framework/Core/CompositeToolkit.h"
#include "Toolkits/Storage/Dictionary/ToolkitDictionary.h"

namespace NmToolkit
{
// A reference to one registered toolkit of the dictionary; while it lives the entry cannot be
// removed. Made by the dictionary toolkit's Lookup with the entry's count already raised.
class CmKLNReference : public ImCompositeToolkit
{
public:
    explicit CmKLNReference(CmToolkitDictionary::SmEntry& entry);
    // Lowers the entry's count under the dictionary's lock.
    ~CmKLNReference() override;
    CmKLNReference(const CmKLNReference&) = delete;
    CmKLNReference& operator=(const CmKLNReference&) = delete;

    void Break() override {}
    // The registered toolkit, owned by the dictionary.
    ImToolkit* GetToolkit() override;

private:
    CmToolkitDictionary::SmEntry& m_entry;
};
} // namespace NmToolkit
