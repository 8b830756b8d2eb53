#include "MediaProcessing/IPP/AutoInitializeIPP.h"

#include "Platform/Ipp/IppCore.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <atomic>

namespace NmIPP
{
namespace
{
// Set before the start-up runs; read without ordering, since the start-up normally runs while
// the library loads, before any of its threads exists.
constinit std::atomic<bool> g_done{false};

bool Accepted(IppStatus status)
{
    return status == ippStsNoErr || status == ippStsNonIntelCpu;
}
} // namespace

CmAutoInitializeIPP::CmAutoInitializeIPP()
{
    if (g_done.exchange(true, std::memory_order_relaxed))
        return;
    if (!Initialize())
        throw NmError::CmIntegrityError(QM_LOCATION, "Error detecting CPU type or detected type not supported!", 0);
}

void CmAutoInitializeIPP::EnsureInitialized()
{
    if (!g_done.load(std::memory_order_relaxed))
        CmAutoInitializeIPP();
}

bool CmAutoInitializeIPP::Initialize()
{
    IppStatus status = ippInit();
    if (!Accepted(status))
        return false;
    const std::string tag = GetCodePathTag();
    if (tag == "l9" || tag == "h9")
        status = ippInitCpu(ippCpuAVX);
    return Accepted(status);
}

std::string CmAutoInitializeIPP::GetCodePathTag()
{
    const std::string name = ippsGetLibVersion()->Name;
    const size_t open = name.find('(');
    return open == std::string::npos ? std::string() : name.substr(open + 1, 2);
}

void CmAutoInitializeIPP::ClearDoneFlagForTesting()
{
    g_done.store(false);
}

namespace
{
// The load-time start-up. An exception cannot leave the construction of a global, so a failure
// is written to the standard error stream here; the primitives then run on whatever code they
// chose, and later images do not retry.
struct SmLoadTimeStartup
{
    SmLoadTimeStartup()
    {
        try
        {
            CmAutoInitializeIPP startup;
        }
        catch (const NmError::CmError& error)
        {
            error.Print();
        }
    }
} g_loadTimeStartup;
} // namespace
} // namespace NmIPP
