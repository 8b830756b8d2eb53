#pragma once

#include "MediaProcessing/Image/ImageTransformation.h"
#include "MediaProcessing/Video/ImmerVision/ImmerVisionLensConfiguration.h"

#include <memory>
#include <string>

namespace NmXerces
{
class CmXmlDocumentWrapper;
class CmXmlNodeWrapper;
} // namespace NmXerces

// The "panoramiclens" element of camera and toolkit configurations:
//     <panoramiclens><enabled>yes</enabled><cameramount>ceiling</cameramount>
//       <type>immervision</type><immervision><lensprofile><rpl>...</rpl><name>...</name>
//       <fovangle>180</fovangle></lensprofile></immervision></panoramiclens>
// enabled, cameramount and type compare without case. A faulty element is reported in the
// error text, not thrown: only a field of view that is not a number (NmXerces::CmXmlError) and
// an empty profile (the lens configuration's own error) throw.
namespace NmToolkit
{
// "/camera/panoramiclens" with the camera root, else "/panoramiclens"; null when absent.
std::shared_ptr<NmXerces::CmXmlNodeWrapper> FindPanoramicLensNode(NmXerces::CmXmlDocumentWrapper& document,
                                                                  bool useCameraRoot);

// The lens the element describes; null with the reason in `error` when it is not enabled or
// not complete, and null with `error` empty when it names no ImmerVision profile. `error` is
// cleared first. A profile without rpl or name reads them as empty, without fovangle as 180.
std::unique_ptr<NmMediaProcessing::CmImmerVisionLensConfiguration> ParsePanoramicLensConfiguration(
    const NmXerces::CmXmlNodeWrapper& lens, std::string& error);

// The lens of a camera configuration: null, `error` as it was, without "/camera/panoramiclens";
// else as ParsePanoramicLensConfiguration.
std::unique_ptr<NmMediaProcessing::CmImmerVisionLensConfiguration> ReadPanoramicLensConfiguration(
    NmXerces::CmXmlDocumentWrapper& document, std::string& error);

// The dewarping of the lens the document describes, its element found as FindPanoramicLensNode
// finds it: null, `error` as it was, without the element; else null for an element that names no
// usable lens (the reason in `error` as ParsePanoramicLensConfiguration gives it) or a profile
// the dewarping library refuses. Throws what the parse throws.
std::unique_ptr<NmMediaProcessing::ImPanoramicImageTransformation> CreatePanoramicTransformation(
    NmXerces::CmXmlDocumentWrapper& document, bool useCameraRoot, std::string& error);
} // namespace NmToolkit
