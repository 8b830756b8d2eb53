#include "Library/LibraryProviders.h"
#include "Library/ProductProviders.h"
#include "TestSupport/ProbeToolkits.h"

#include <vector>

namespace NmStartUp
{
// The product's pairs, then the probes.
std::span<const NmToolkit::SmToolkitProvider> LibraryProviders()
{
    static const std::vector<NmToolkit::SmToolkitProvider> providers = []
    {
        const auto product = NmToolkit::ProductProviders();
        std::vector<NmToolkit::SmToolkitProvider> all(product.begin(), product.end());
        all.push_back({"source", "probe", &NmTestProviders::MakeProbeSource});
        all.push_back({"generic", "probe", &NmToolkit::MakeToolkit<NmTestProviders::CmProbeServiceToolkit>});
        return all;
    }();
    return providers;
}
} // namespace NmStartUp
