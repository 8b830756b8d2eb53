/*
 * Registers, removes and hands out named toolkits that live in one dictionary shared by the
 * process. An entry is first reserved, with a null toolkit, and later filled, after which Lookup
 * may count references to it. Add and Remove hold the dictionary's lock just to change entries and
 * leave the slow creation or deletion outside it. The constructor prepares the factory that both
 * of them use.
 */
#include "Toolkits/Storage/Dictionary/KLNGenericToolkit.h"

#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Storage/Dictionary/KLNReference.h"
#include "Toolkits/Storage/Dictionary/ToolkitDictionary.h"

#include <memory>

namespace NmToolkit
{
CmKLNGenericToolkit::CmKLNGenericToolkit(const std::string& configuration)
    : m_configuration(configuration)
{
    // GetFactory dereferences the factory pointer, so the factory must exist before Add or Remove
    // runs. The configuration is merely stored here; Lookup parses it on each call.
    CmToolkitDictionary::Instance().EnsureFactory();
}

void CmKLNGenericToolkit::Add(const std::string& name, const std::string& toolkitConfiguration)
{
    CmToolkitDictionary& dictionary = CmToolkitDictionary::Instance();
    {
        NmThread::CmCriticalSectionScope scope(dictionary.GetLock(), true);
        if (dictionary.GetEntries().count(name) != 0)
            throw CmInvalidArgumentError<1>("name", name);
        // Reserved: the name is taken while the toolkit is made without the lock.
        dictionary.GetEntries().emplace(name, CmToolkitDictionary::SmEntry{});
    }
    ImToolkit* toolkit = nullptr;
    try
    {
        // While this runs the entry's toolkit is null, so for this name Lookup throws, Remove
        // refuses and a second Add finds it taken.
        toolkit = dictionary.GetFactory().CreateToolkit(toolkitConfiguration);
        if (toolkit == nullptr)
            throw CmConfigurationError<0>();
    }
    catch (...)
    {
        // Whatever failed, the name must not stay reserved for the life of the process.
        NmThread::CmCriticalSectionScope scope(dictionary.GetLock(), true);
        dictionary.GetEntries().erase(name);
        throw;
    }
    NmThread::CmCriticalSectionScope scope(dictionary.GetLock(), true);
    // Neither Add nor Remove touches a reserved entry of another caller.
    dictionary.GetEntries().find(name)->second.toolkit = toolkit;
}

void CmKLNGenericToolkit::Remove(const std::string& name)
{
    CmToolkitDictionary& dictionary = CmToolkitDictionary::Instance();
    ImToolkit* toolkit = nullptr;
    {
        NmThread::CmCriticalSectionScope scope(dictionary.GetLock(), true);
        const auto entry = dictionary.GetEntries().find(name);
        if (entry == dictionary.GetEntries().end())
            throw CmInvalidArgumentError<1>("name", name);
        if (entry->second.toolkit == nullptr || entry->second.references > 0)
            throw CmInvalidOperationError<0>("Remove");
        toolkit = entry->second.toolkit;
        // The count was checked under this same lock, so no Lookup can raise it before the entry
        // is gone, and the toolkit deleted below has no reference left.
        dictionary.GetEntries().erase(entry);
    }
    // Destroying a toolkit may take long (threads to join); no other name waits for it.
    dictionary.GetFactory().DeleteToolkit(toolkit);
}

ImToolkit* CmKLNGenericToolkit::Lookup()
{
    CmToolkitDictionary& dictionary = CmToolkitDictionary::Instance();
    NmThread::CmCriticalSectionScope scope(dictionary.GetLock(), true);
    std::shared_ptr<NmXerces::CmXmlNodeWrapper> config;
    try
    {
        const auto document = NmXerces::CmXmlWrapper().LoadXml(m_configuration);
        if (document && document->GetRootNode())
            config = document->SelectSingleNode("/toolkit/config");
    }
    catch (const NmXerces::CmXmlError&)
    {
        throw CmConfigurationError<0>();
    }
    if (!config)
        throw CmConfigurationError<0>();
    const auto lookups = config->SelectNodes("lookup");
    if (lookups.empty())
        return nullptr;
    std::string name;
    // With one lookup and one other element, "*" selects two nodes and the configuration is
    // refused, although the lookup alone would do.
    if (lookups.size() == 1 && config->SelectNodes("*").size() == 1 && lookups.front()->GetAttributeValue("name", name))
    {
        const auto entry = dictionary.GetEntries().find(name);
        if (entry != dictionary.GetEntries().end() && entry->second.toolkit != nullptr)
        {
            // Allocating before the count is raised keeps the count right if the allocation
            // throws.
            auto reference = std::make_unique<CmKLNReference>(entry->second);
            ++entry->second.references;
            return reference.release();
        }
    }
    throw CmConfigurationError<0>();
}
} // namespace NmToolkit
