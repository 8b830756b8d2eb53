#include "TestSupport/ProbeToolkits.h"

#include "MediaProcessing/Video/VideoLoadBalancer/VideoLoadBalancerInstance.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/ProcessToolkitFactory.h"
#include "Toolkits/Framework/ToolkitErrors.h"

#include <atomic>
#include <new>
#include <stdexcept>

namespace NmTestProviders
{
namespace
{
std::atomic<int> g_liveProbes{0};

std::string ConfigText(NmXerces::CmXmlDocumentWrapper& document, const std::string& name)
{
    std::string text;
    const auto node = document.SelectSingleNode("/toolkit/config/" + name);
    if (node)
        node->GetValue(text);
    return text;
}

void Fail(const std::string& kind)
{
    if (kind == "toolkit")
        throw NmToolkit::CmConfigurationError<0>("the probe refuses");
    if (kind == "primitive")
        throw NmError::CmError(QM_LOCATION, "The probe refuses!");
    if (kind == "xml")
        NmXerces::CmXmlWrapper().LoadXml("<unclosed>");
    if (kind == "memory")
        throw std::bad_alloc();
    if (kind == "other")
        throw std::runtime_error("the probe refuses");
}
} // namespace

CmProbe::CmProbe(const std::string& configuration)
    : m_configuration(configuration)
{
    const auto document = NmXerces::CmXmlWrapper().LoadXml(configuration);
    Fail(ConfigText(*document, "fail"));
    const std::string nested = ConfigText(*document, "nested");
    if (!nested.empty())
    {
        NmThread::CmCriticalSectionScope scope(NmToolkit::ProcessToolkitFactoryLock(), true);
        m_nested = NmToolkit::ProcessToolkitFactory().CreateToolkit(nested);
    }
    ++g_liveProbes;
}

CmProbe::~CmProbe()
{
    if (m_nested != nullptr)
    {
        NmThread::CmCriticalSectionScope scope(NmToolkit::ProcessToolkitFactoryLock(), true);
        NmToolkit::ProcessToolkitFactory().DeleteToolkit(m_nested);
    }
    --g_liveProbes;
}

int CmProbe::LiveCount()
{
    return g_liveProbes;
}

CmProbeSourceToolkit::CmProbeSourceToolkit(const std::string& configuration)
    : m_probe(configuration)
{
}

CmProbeServiceToolkit::CmProbeServiceToolkit(const std::string& configuration)
    : m_probe(configuration)
{
}

void CmProbeServiceToolkit::ProcessRequest(const std::string& request, std::string& response)
{
    if (request == "configuration")
        response = m_probe.GetConfiguration();
    else if (request == "live")
        response = std::to_string(CmProbe::LiveCount());
    else if (request == "balancer")
        response = std::to_string(reinterpret_cast<uintptr_t>(NmMediaProcessing::GetInstance().get()));
    else
        throw NmToolkit::CmInvalidOperationError<0>(request);
}
} // namespace NmTestProviders
