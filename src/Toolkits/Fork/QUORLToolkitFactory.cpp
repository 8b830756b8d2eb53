#include "Toolkits/Fork/QUORLToolkitFactory.h"

#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Fork/QUORLInputSinkToolkit.h"
#include "Toolkits/Fork/QUORLInputSourceToolkit.h"
#include "Toolkits/Fork/QUORLOutputSourceToolkit.h"

namespace NmToolkit
{
ImToolkit* CreateQUORLToolkit(const std::string& configuration)
{
    try
    {
        const auto document = NmXerces::CmXmlWrapper().LoadXml(configuration);
        if (!document || !document->GetRootNode())
            throw CmConfigurationError<0>();
        if (document->SelectSingleNode("/toolkit/config/get_branch"))
            return new CmQUORLOutputSourceToolkit(configuration, nullptr);
        if (document->SelectSingleNode("/toolkit/config/get_sink"))
            return new CmQUORLInputSinkToolkit(configuration);
        ImQUORLOutputSource* input = new CmQUORLInputSourceToolkit(configuration, nullptr);
        return input;
    }
    catch (const NmXerces::CmXmlError&)
    {
        throw CmConfigurationError<0>();
    }
}
} // namespace NmToolkit
