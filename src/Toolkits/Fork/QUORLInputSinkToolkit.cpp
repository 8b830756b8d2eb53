/*
 * Builds the nested composite toolkit named in the configuration, finds the fork input inside it
 * and forwards items to that input. Construction only records whether a usable input was found;
 * Connect turns a missing one into an error, and PutData works only between Connect and
 * Disconnect.
 */
#include "Toolkits/Fork/QUORLInputSinkToolkit.h"

#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/ProcessingChain/NestedToolkitConfiguration.h"

namespace NmToolkit
{
CmQUORLInputSinkToolkit::CmQUORLInputSinkToolkit(const std::string& configuration)
{
    try
    {
        CreateNestedToolkit(configuration);
    }
    catch (const NmXerces::CmXmlError&)
    {
        // Built without an input; Connect reports it.
    }
}

void CmQUORLInputSinkToolkit::CreateNestedToolkit(const std::string& configuration)
{
    const auto document = NmXerces::CmXmlWrapper().LoadXml(configuration);
    if (!document || !document->GetRootNode())
        return;
    const auto toolkits = document->SelectNodes("/toolkit/config/get_sink/toolkit");
    // No nested toolkit and more than one are treated alike: the sink stays without an input.
    if (toolkits.size() != 1)
        return;
    m_factory = std::make_unique<CmToolkitFactory>();
    ImToolkit* nested = nullptr;
    try
    {
        nested = m_factory->CreateToolkit(NestedToolkitConfiguration(*toolkits.front()));
    }
    catch (const ImToolkitError&)
    {
        // The factory reports a toolkit it could not make where it would otherwise be null; a
        // sink is still made and refuses to connect.
        return;
    }
    auto* composite = dynamic_cast<ImCompositeToolkit*>(nested);
    if (composite == nullptr)
    {
        m_factory->DeleteToolkit(nested);
        return;
    }
    // The composite only lends this toolkit, so the composite alone goes back to the factory.
    auto* inputSink = dynamic_cast<ImQUORLInputSink*>(composite->GetToolkit());
    if (inputSink == nullptr)
    {
        m_factory->DeleteToolkit(nested);
        return;
    }
    // Assigned together once both casts succeeded, so the two pointers are either both set or both
    // null.
    m_nested = composite;
    m_inputSink = inputSink;
}

CmQUORLInputSinkToolkit::~CmQUORLInputSinkToolkit()
{
    m_connected = false;
    // A non-null m_nested implies that m_factory exists, as the factory made it.
    if (m_nested != nullptr)
        m_factory->DeleteToolkit(m_nested);
}

void CmQUORLInputSinkToolkit::Connect()
{
    if (m_connected)
        return;
    // An input that is not a pipe fills its queue from its own inner toolkit and takes nothing
    // from sinks.
    if (m_inputSink == nullptr || !m_inputSink->IsPipe())
        throw CmConfigurationError<0>();
    m_connected = true;
}

void CmQUORLInputSinkToolkit::PutData(ImData* data)
{
    if (!m_connected)
        throw CmNotConnectedError<1>();
    m_inputSink->PutData(data);
}
} // namespace NmToolkit
