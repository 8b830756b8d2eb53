#include "Library/ProductProviders.h"

#include "Toolkits/Audio/AudioToolkit.h"
#include "Toolkits/ImageServer/SourceToolkit/ImageServerSourceToolkit.h"
#include "Toolkits/MetadataSearch/Clients/MetadataSearchToolkit.h"
#include "Toolkits/ProcessingChain/DXRSourceToolkit.h"
#include "Toolkits/Fork/QUORLToolkitFactory.h"
#include "Toolkits/Renderer/VideoRendererToolkit.h"
#include "Toolkits/Storage/Dictionary/KLNGenericToolkit.h"
#include "Toolkits/Storage/Export/QVTStorageExportToolkit.h"
#include "Toolkits/Storage/Matroska/MKVExportToolkit.h"
#include "Toolkits/Storage/Source/QVTStorageSourceToolkit.h"
#include "Toolkits/Storage/StillImage/QVStillImageExportToolkit.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <memory>

namespace NmToolkit
{
namespace
{
// The dictionary toolkit, or the reference its configuration looks up; a failed lookup passes
// its configuration error on, which makes CreateInstance answer null.
ImToolkit* MakeDictionaryOrReference(const std::string& configuration)
{
    auto dictionary = std::make_unique<CmKLNGenericToolkit>(configuration);
    if (ImToolkit* reference = dictionary->Lookup())
        return reference;
    return dictionary.release();
}

// The storage source parses its configuration only at Connect; here the text must at least be a
// document with a root.
ImToolkit* MakeStorageSource(const std::string& configuration)
{
    try
    {
        const auto document = NmXerces::CmXmlWrapper().LoadXml(configuration);
        if (!document || !document->GetRootNode())
            throw CmConfigurationError<0>();
    }
    catch (const NmXerces::CmXmlError&)
    {
        throw CmConfigurationError<0>();
    }
    return new CmQVTStorageSourceToolkit(configuration);
}

// A row without a maker yields no toolkit, like an unlisted pair. "generic"/"kln" makes the
// dictionary toolkit and hands out what its lookup resolves to, when it resolves.
constexpr SmToolkitProvider g_providers[] = {
    {"source", "is", &MakeToolkit<CmImageServerSourceToolkit>},    // image-server source
    {"source", "qvts", &MakeStorageSource},                        // storage source
    {"source", "quorl", &CreateQUORLToolkit},                      // fork input source, input sink or output source
    {"source", "dxr", &MakeToolkit<CmDXRSourceToolkit>},           // processing chain
    {"source", "imagefolder", nullptr},                            // never a toolkit
    {"export", "qvsi", &MakeToolkit<CmQVStillImageExportToolkit>}, // still images
    {"export", "qvts", &MakeToolkit<CmQVTStorageExportToolkit>},   // storage export
    {"export", "mkv", &MakeToolkit<CmMKVExportToolkit>},           // Matroska
    {"search", "metadata", &CreateMetadataSearchToolkit},          // index, search, assistant or server
    {"generic", "chrec", nullptr},                                 // never a toolkit
    {"generic", "kln", &MakeDictionaryOrReference},                // dictionary
    {"renderer", "vr", &MakeToolkit<CmVideoRendererToolkit>},      // video renderer
    {"audio", "aud", &MakeToolkit<CmAudioToolkit>},                // audio
};
} // namespace

std::span<const SmToolkitProvider> ProductProviders()
{
    return g_providers;
}
} // namespace NmToolkit
