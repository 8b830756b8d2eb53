/*
 * Serves the product's provider table unchanged as the library's own list.
 */
#include "Library/LibraryProviders.h"
#include "Library/ProductProviders.h"

namespace NmStartUp
{
std::span<const NmToolkit::SmToolkitProvider> LibraryProviders()
{
    return NmToolkit::ProductProviders();
}
} // namespace NmStartUp
