#pragma once

#include "Toolkits/Framework/ServiceToolkit.h"
#include "TestSupport/TestSourceToolkit.h"

#include <string>

// Toolkits of the test copy of the library only, so that its callers can see a toolkit built, a
// construction fail in each way, and a toolkit nested through the library's own factory. Their
// configuration may hold, in /toolkit/config:
//   <fail>toolkit | primitive | xml | memory | other</fail>   the constructor throws that kind
//   <nested><![CDATA[<toolkit .../>]]></nested>              a toolkit built and kept inside
namespace NmTestProviders
{
class CmProbe
{
public:
    explicit CmProbe(const std::string& configuration);
    CmProbe(const CmProbe&) = delete;
    CmProbe& operator=(const CmProbe&) = delete;
    ~CmProbe();

    const std::string& GetConfiguration() const { return m_configuration; }
    // The probes alive in this library.
    static int LiveCount();

private:
    std::string m_configuration;
    NmToolkit::ImToolkit* m_nested = nullptr;
};

// "source"/"probe": both source faces over one connection.
class CmProbeSourceToolkit : public NmToolkit::CmTestSourceToolkit
{
public:
    explicit CmProbeSourceToolkit(const std::string& configuration);

private:
    CmProbe m_probe;
};

// "generic"/"probe": answers "configuration" with its own configuration text, "live" with the
// number of probes alive and "balancer" with the address of the library's video load balancer,
// which the request makes on first use.
class CmProbeServiceToolkit : public NmToolkit::ImServiceToolkit
{
public:
    explicit CmProbeServiceToolkit(const std::string& configuration);

    void Break() override {}
    void ProcessRequest(const std::string& request, std::string& response) override;

private:
    CmProbe m_probe;
};
} // namespace NmTestProviders
