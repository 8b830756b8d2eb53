#include "Library/LoadTimeGlobals.h"

#include "Database/Engine/DatabaseFacade.h"
#include "MediaProcessing/Video/HardwareInformation/CpuUtilizationRetriever.h"
#include "MediaProcessing/Video/HardwareInformation/GpuUtilizationRetriever.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/CudaKernels.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaDecoderPool.h"
#include "MediaProcessing/Video/NvidiaSDKCodec/NvidiaDxSurface.h"
#include "MediaProcessing/Video/VideoLoadBalancer/VideoLoadBalancerInstance.h"
#include "Primitives/Common/PrimitivesTracing.h"
#include "Primitives/Thread/TracingRegistration.h"
#include "Primitives/TimeStamp/TimeStamp.h"
#include "Primitives/Xerces/XmlStart.h"
#include "Toolkits/Framework/Core/ProcessToolkitFactory.h"
#include "Toolkits/Framework/Core/ToolkitLibraryCache.h"
#include "Toolkits/MetadataSearch/Server/SearchEngineServerCollections.h"
#include "Toolkits/Storage/Dictionary/ToolkitDictionary.h"

namespace NmStartUp
{
namespace
{
// The process-wide objects built when the library is loaded, in this order; they are destroyed
// in the reverse order when it is unloaded. Each lives in a function static of its own code, so
// whatever runs earlier finds it built on first use. No step starts a thread. Constants that the
// compiler builds have no step. A subsystem adds its objects as lines in its place.
constexpr SmStartUpStep g_steps[] = {
    // Foundation primitives. The clock comes first: later steps may read the current time.
    {"time-stamp clock", &NmTimeStamp::CmTimeStamp::StartClock},
    {"tracing registration lock", &NmThread::InitializePrimitivesTracing},
    {"classic locale", [] { NmXerces::ClassicLocale(); }},
    // Before any document is parsed.
    {"XML and XPath start", &NmXerces::InitializeXPath},
    // Toolkit framework.
    {"toolkit factory", [] { NmToolkit::ProcessToolkitFactory(), NmToolkit::ProcessToolkitFactoryLock(); }},
    {"toolkit libraries", [] { NmToolkit::ProcessToolkitLibraryCache(); }},
    // Goes before the libraries at unload, deleting the toolkits still registered through them.
    {"toolkit dictionary", [] { NmToolkit::CmToolkitDictionary::Instance(); }},
    // Metadata search: the in-process search servers by id.
    {"search server registry", [] { NmToolkit::CmSearchEngineServerCollections::Instance(); }},
    // Media database: the servers that the storage toolkits start build their engine with it.
    {"database engine", &NmDatabase::DatabaseFacade::InstallMaker},
    // NVIDIA path: the GPU code's modules, unregistered at unload, and the probe surface with
    // which the NVIDIA register tries interop on each GPU's adapter.
    {"CUDA kernel modules", [] { NmMediaProcessing::CudaKernelModules(); }},
    {"NVIDIA probe surface", &NmMediaProcessing::RegisterNvidiaProbeSurface},
    // Its clean-up thread starts with the first decoder given back and is joined at unload.
    {"NVIDIA decoder pool", [] { NmMediaProcessing::CmNvidiaDecoderPool::Instance(); }},
    // Video adapters. The load monitors are made by the first adapters that use them; being built
    // before the balancer, they outlive it and its adapters at unload, and their threads end then.
    // Each holder builds the platform state its monitor uses until it ends before itself.
    {"utilisation monitor holders",
     []
     {
         NmHardwareInformation::CpuUtilizationRetrieverCreationLock();
         NmHardwareInformation::CpuUtilizationRetrieverHolder();
         NmHardwareInformation::GpuUtilizationRetrieverCreationLock();
         NmHardwareInformation::GpuUtilizationRetrieverHolder();
     }},
    // The balancer itself is made by the first decoder, with the adapter manager whose threads it
    // ends at unload; the holder builds the counters layer they publish in before itself.
    {"video load balancer holder",
     [] { NmMediaProcessing::VideoLoadBalancerCreationLock(), NmMediaProcessing::VideoLoadBalancerHolder(); }},
};

const CmStartUp g_startUp(g_steps);
} // namespace

const CmStartUp& LibraryStartUp()
{
    return g_startUp;
}
} // namespace NmStartUp
