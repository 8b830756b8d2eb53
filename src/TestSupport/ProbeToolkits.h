#pragma once

#include "TestSupport/ScriptedRecordingSource.h"
#include "Toolkits/Framework/Core/ServiceToolkit.h"

#include <string>

// Toolkits of the test copy of the library only, so that its callers can see a toolkit built, a
// construction fail in each way, a toolkit nested through the library's own factory, and chains
// read from a scripted source. Their configuration may hold, in /toolkit/config:
//   <sleep>MS</sleep>                                        the constructor first sleeps MS ms of the
//                                                            library's clock (simulated, when installed)
//   <fail>toolkit | primitive | xml | memory | other</fail>   the constructor throws that kind
//   <farewell>TEXT</farewell>                                the destructor writes the line TEXT to
//                                                            standard output
//   <nested><![CDATA[<toolkit .../>]]></nested>              a toolkit built and kept inside
// and a "source"/"probe" the script of ProbeScript.h.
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
    std::string m_farewell;
    NmToolkit::ImToolkit* m_nested = nullptr;
};

// "source"/"probe": a scripted source with the faces its script names, not connected until
// Connect. Every call goes to the journal of the script's name, which "generic"/"probe" reads.
NmToolkit::ImToolkit* MakeProbeSource(const std::string& configuration);

// "generic"/"probe": answers
//   "configuration"            its own configuration text
//   "configuration NAME"       the text of the last source probe whose journal is NAME
//   "live"                     the number of probes alive
//   "balancer"                 the address of the library's video load balancer (made on first use)
//   "monitors"                 starts the library's CPU and GPU load monitors, as the adapters do
//   "journal NAME", "take NAME"    the calls of NAME since the last take, one a line; take forgets them
//   "await NAME COUNT CALL"    "true" once CALL is in that journal COUNT times (real time, 10 s), else "false"
//   "clock install WALL_MS"    a simulated clock for the library, its wall clock at WALL_MS
//   "clock advance MS", "clock waiters COUNT" ("true"/"false"), "clock remove"
//   "clock begun"              how many limited waits have begun on the clock
//   "clock settled BEGUN [MS]" "true" once a wait began after the first BEGUN and a thread waits
//                              (real time, MS or 10 s), else "false"
//   "display one"              the library's machine has one display adapter with one 1920 x 1080
//                              output, as the composite renderer's tests have
//   "display default"          the library's default machine again, and no Direct3D 11 faults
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
