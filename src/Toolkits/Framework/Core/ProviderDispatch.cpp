#include "Toolkits/Framework/Core/ProviderDispatch.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitError.h"

#include <xercesc/dom/DOMException.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>

#include <new>

namespace NmToolkit
{
namespace
{
// False when the document names no type or provider; XML errors pass.
bool ReadTypeAndProvider(const std::string& text, std::string& type, std::string& provider)
{
    const auto document = NmXerces::CmXmlWrapper().LoadXml(text);
    const auto toolkit = document->SelectSingleNode("/toolkit");
    if (!toolkit || !toolkit->GetAttributeValue("type", type))
        return false;
    const auto providerNode = document->SelectSingleNode("/toolkit/provider");
    return providerNode && providerNode->GetValue(provider);
}
} // namespace

const SmToolkitProvider* FindProvider(std::span<const SmToolkitProvider> providers, const std::string& type,
                                      const std::string& provider)
{
    for (const SmToolkitProvider& row : providers)
        if (type == row.type && provider == row.provider)
            return &row;
    return nullptr;
}

namespace
{
ImToolkit* CreateFromTable(const char* configuration, std::span<const SmToolkitProvider> providers)
{
    if (configuration == nullptr)
        return nullptr;
    std::string type;
    std::string provider;
    try
    {
        if (!ReadTypeAndProvider(configuration, type, provider))
            return nullptr;
    }
    catch (const NmXerces::CmXmlError&)
    {
        return nullptr;
    }
    NmCommon::MakeLower(provider);
    NmCommon::MakeLower(type);
    try
    {
        const SmToolkitProvider* row = FindProvider(providers, type, provider);
        if (row == nullptr || row->make == nullptr)
            return nullptr;
        // Each toolkit reads its own settings from the very text the caller passed.
        return row->make(std::string(configuration));
    }
    catch (const NmError::CmError&)
    {
        return nullptr;
    }
    catch (const ImToolkitError&)
    {
        return nullptr;
    }
}
} // namespace

ImToolkit* CreateToolkitInstance(const char* configuration, std::span<const SmToolkitProvider> providers)
{
    // The XML library's own exceptions are no part of the entry point: running out of memory is
    // told in the standard family, any other of its failures is a toolkit that cannot be built.
    try
    {
        return CreateFromTable(configuration, providers);
    }
    catch (const xercesc::OutOfMemoryException&)
    {
        throw std::bad_alloc();
    }
    catch (const xercesc::XMLException&)
    {
        return nullptr;
    }
    catch (const xercesc::DOMException&)
    {
        return nullptr;
    }
    catch (const xercesc::SAXException&)
    {
        return nullptr;
    }
}
} // namespace NmToolkit
