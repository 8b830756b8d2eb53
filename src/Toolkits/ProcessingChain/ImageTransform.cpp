/*
 * Applies the transformation a derived element has set to each picture and wraps the result in a
 * new item. An item is first checked for passing unchanged, then its negotiated properties are
 * copied, then the pixels are transformed. Derived elements set the transformation while reading
 * settings or just before calling Transform here.
 */
#include "Toolkits/ProcessingChain/ImageTransform.h"

#include "MediaProcessing/Image/Image.h"
#include "Primitives/Common/Error.h"
#include "Toolkits/Framework/Core/Image.h"
#include "Toolkits/Framework/Core/PropertySet.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"
#include "Toolkits/Framework/DataItems/ImageData.h"
#include "Toolkits/Framework/PlaybackCache/ImageAdapter.h"
#include "Toolkits/ProcessingChain/WholeNumber.h"

namespace NmToolkit
{
CmImageTransform::CmImageTransform(std::shared_ptr<NmXerces::CmXmlNodeWrapper> node)
    : CmDXRSourceToolkit(std::move(node))
{
}

CmImageTransform::~CmImageTransform() = default;

void CmImageTransform::ReadSettings()
{
    m_nonBitmapPassThrough = GetSwitchSetting("non_bitmap_pass_through", "false");
    m_enabled = GetSwitchSetting("enable", "true");
}

void CmImageTransform::Transform(ImData* input, ImData*& output)
{
    if (PassesUnchanged(*input))
    {
        // The output is the very same object as the input, with all its properties, not a copy.
        output = input;
        return;
    }
    CmPropertySet properties;
    // Done before the transformation, so the properties are also there when the picture comes out
    // empty.
    CopyPassThroughProperties(*input, properties);
    NmMediaProcessing::CmImage result;
    try
    {
        const CmImageAdapter adapter(*input);
        if (NmMediaProcessing::ImImageTransformation* transformation = GetTransformation())
            adapter.GetImage()->TransformInto(*transformation, result);
        else
            result = *adapter.GetImage();
    }
    catch (const NmError::CmError&)
    {
        // Drops whatever a failed transformation left behind. Errors of other types are not caught
        // and reach the caller.
        result.Clear();
    }
    output = new CmImageData(result, properties);
}

bool CmImageTransform::PassesUnchanged(const ImData& input) const
{
    // Tested first, so a switched-off element also lets items through that are no pictures.
    if (!m_enabled)
        return true;
    if (dynamic_cast<const ImImage*>(&input) != nullptr)
        return false;
    if (!m_nonBitmapPassThrough)
        throw CmInvalidOperationError<0>(GetElementName());
    return true;
}

NmMediaProcessing::ImImageTransformation* CmImageTransform::GetTransformation()
{
    return m_transformation.get();
}

void CmImageTransform::SetTransformation(std::unique_ptr<NmMediaProcessing::ImImageTransformation> transformation)
{
    m_transformation = std::move(transformation);
}

uint64_t CmImageTransform::GetWholeSetting(const std::string& name, double defaultValue)
{
    return ToWholeNumber<uint64_t>(GetDoubleSetting(name, defaultValue));
}
} // namespace NmToolkit
