#include "Library/LibraryProviders.h"
#include "Library/ProductProviders.h"
#include "TestSupport/ProbeToolkits.h"
#include "Toolkits/Storage/Source/QVTStorageServerToolkit.h"

#include <memory>
#include <vector>

namespace NmStartUp
{
namespace
{
// A started storage server, for the storage sources whose configuration nests one: no product
// configuration makes one, and a nested server is neither started nor stopped by its reader.
NmToolkit::ImToolkit* MakeStartedStorageServer(const std::string&)
{
    auto server = std::make_unique<NmToolkit::CmQVTStorageServerToolkit>();
    server->Start();
    return server.release();
}
} // namespace

// The product's pairs, then the probes.
std::span<const NmToolkit::SmToolkitProvider> LibraryProviders()
{
    static const std::vector<NmToolkit::SmToolkitProvider> providers = []
    {
        const auto product = NmToolkit::ProductProviders();
        std::vector<NmToolkit::SmToolkitProvider> all(product.begin(), product.end());
        all.push_back({"source", "probe", &NmTestProviders::MakeProbeSource});
        all.push_back({"generic", "probe", &NmToolkit::MakeToolkit<NmTestProviders::CmProbeServiceToolkit>});
        all.push_back({"generic", "storageserver", &MakeStartedStorageServer});
        return all;
    }();
    return providers;
}
} // namespace NmStartUp
