#pragma once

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
} // namespace NmToolkit
