#include "Library/LibraryProviders.h"

namespace NmStartUp
{
std::span<const NmToolkit::SmToolkitProvider> LibraryProviders()
{
    return NmToolkit::ProductProviders();
}
} // namespace NmStartUp
