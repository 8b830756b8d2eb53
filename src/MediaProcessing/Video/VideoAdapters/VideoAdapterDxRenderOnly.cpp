/*
 * Builds an adapter whose two load thresholds are zero and turns a request for a decoder into an
 * integrity error, because CanDecode already answers false for each stream.
 */
#include "MediaProcessing/Video/VideoAdapters/VideoAdapterDxRenderOnly.h"

#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

namespace NmMediaProcessing
{
CmVideoAdapterDxRenderOnly::CmVideoAdapterDxRenderOnly(NmPlatform::CmComPtr<IDXGIAdapter1> adapter, bool isDefault,
                                                       const std::vector<SmDxCoreAdapterInfo>&)
    : CmVideoAdapterDx(std::move(adapter), isDefault, false, 0, 0)
{
}

std::shared_ptr<ImVideoDecoder> CmVideoAdapterDxRenderOnly::GetDecoder(uint32_t, bool, std::shared_ptr<ImVideoAdapter>)
{
    // Code 0 differs from the code 2 that the decoding adapters raise for a refused codec.
    throw NmError::CmIntegrityError(QM_LOCATION,
                                    "CmVideoAdapterDxRenderOnly::GetDecoder called on a render only adapter.", 0);
}
} // namespace NmMediaProcessing
