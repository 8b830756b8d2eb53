#pragma once

#include "Toolkits/Framework/Core/DictionaryToolkit.h"

#include <string>

namespace NmToolkit
{
// "generic"/"kln": registers toolkits in the process-wide dictionary under names and removes
// them; its configuration may instead look up a registered name, which makes a reference to that
// toolkit (CmKLNReference). Any thread may call it; the dictionary's lock serialises the calls,
// and Add creates its toolkit without holding it, so a slow creation blocks no other name.
class CmKLNGenericToolkit : public ImDictionaryToolkit
{
public:
    explicit CmKLNGenericToolkit(const std::string& configuration);
    // Leaves the dictionary as it is.
    ~CmKLNGenericToolkit() override = default;

    void Break() override {}
    // Reserves the name, builds the toolkit through the dictionary's factory and fills the
    // entry; every failure frees the name again before it passes on.
    void Add(const std::string& name, const std::string& toolkitConfiguration) override;
    void Remove(const std::string& name) override;
    // Null when /toolkit/config holds no "lookup" element. A reference (owned by the caller) when
    // it holds exactly one, and nothing else, whose "name" is a registered toolkit. Anything
    // else, a text that does not parse or no /toolkit/config: CmConfigurationError<0>.
    virtual ImToolkit* Lookup();

private:
    std::string m_configuration;
};
} // namespace NmToolkit
