// What a camera connection answers from the description in force.
#include "Toolkits/ImageServer/Communication/ImageServerVideoDatabaseConnection.h"

#include "Primitives/Thread/CriticalSectionScope.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Toolkits/Framework/Core/PanoramicLensReader.h"

namespace NmImageServer
{
namespace
{
// The value at `path` under `from` into `value`; false when the node or its text is missing.
template <class Node, class T> bool Read(Node& from, const std::string& path, T& value)
{
    // Works on a whole document or on a single node, so a path may be absolute or relative to the
    // node given.
    const auto node = from.SelectSingleNode(path);
    // The null check must come first; when the node is missing, the value keeps what the caller
    // had in it.
    return node && node->GetValue(value);
}
} // namespace

bool CmImageServerVideoDatabaseConnection::ReadsYes(const std::string& path)
{
    NmThread::CmCriticalSectionScope api(GetApiLock(), true);
    const auto document = GetDeviceXmlDocument();
    // A missing document gives false before it is dereferenced.
    return document && IsYes(*document, path);
}

// Like the other yes/no questions here, it takes the lock for its own lookup only. Two questions
// in a row may therefore be answered from different descriptions if an update comes between them.
bool CmImageServerVideoDatabaseConnection::IsIpixEnabled()
{
    return ReadsYes("/camera/ipix/enabled");
}
bool CmImageServerVideoDatabaseConnection::SupportsPtzCenter()
{
    return ReadsYes("/camera/ptz/ptzcenter");
}
bool CmImageServerVideoDatabaseConnection::SupportsPtzRectangle()
{
    return ReadsYes("/camera/ptz/ptzrectangle");
}
bool CmImageServerVideoDatabaseConnection::SupportsPtzScaleZoom()
{
    return ReadsYes("/camera/ptz/ptzscalezoom");
}
bool CmImageServerVideoDatabaseConnection::SupportsPtzJoystick()
{
    return ReadsYes("/camera/ptz/ptzjoystick");
}
bool CmImageServerVideoDatabaseConnection::SupportsPtzVirtualJoystick()
{
    return ReadsYes("/camera/ptz/ptzvirtualjoystick");
}
bool CmImageServerVideoDatabaseConnection::IsPanoramicLensEnabled()
{
    return ReadsYes("/camera/panoramiclens/enabled");
}

bool CmImageServerVideoDatabaseConnection::GetIpixParameters(uint32_t& radiusX, uint32_t& radiusY, uint32_t& centerX,
                                                             uint32_t& centerY, bool& ceilingMount, float& pan,
                                                             float& tilt, float& zoom)
{
    NmThread::CmCriticalSectionScope api(GetApiLock(), true);
    const auto document = GetDeviceXmlDocument();
    if (!document)
        return false;
    const std::string hemisphere = "/camera/ipix/hemisphere/";
    const std::string home = "/camera/ipix/homeposistion/";
    // The order of the tests is the order of writing. With "centerx" missing, both radii are
    // already written, while centerY and everything after it stay untouched.
    if (!Read(*document, hemisphere + "radiusx", radiusX) || !Read(*document, hemisphere + "radiusy", radiusY) ||
        !Read(*document, hemisphere + "centerx", centerX) || !Read(*document, hemisphere + "centery", centerY))
        return false;
    std::string mount;
    // Read as text only to tell a missing node from a "no", which IsYes alone would not show: a
    // missing node ends the call with ceilingMount untouched, a "no" sets it to false and reading
    // goes on.
    if (!Read(*document, "/camera/ipix/ceilingmount", mount))
        return false;
    ceilingMount = IsYes(*document, "/camera/ipix/ceilingmount");
    return Read(*document, home + "pan", pan) && Read(*document, home + "tilt", tilt) &&
           Read(*document, home + "zoom", zoom);
}

bool CmImageServerVideoDatabaseConnection::GetIpixPreset(const std::string& presetName, float& pan, float& tilt,
                                                         float& zoom)
{
    NmThread::CmCriticalSectionScope api(GetApiLock(), true);
    const auto document = GetDeviceXmlDocument();
    if (!document)
        return false;
    // The name is compared as a value: it never becomes part of a path expression.
    for (const auto& preset : document->SelectNodes("/camera/ipix/presetparameters/preset"))
    {
        // Fresh for each preset, so no name is carried over from the one before.
        std::string name;
        // A preset without the attribute is skipped, even when the name asked for is empty.
        if (!preset->GetAttributeValue("name", name) || name != presetName)
            continue;
        // The first match decides. If two presets share a name and the first lacks "tilt", pan is
        // written and the result is false; the second is not tried. The paths are relative to the
        // preset found.
        return Read(*preset, "pan", pan) && Read(*preset, "tilt", tilt) && Read(*preset, "zoom", zoom);
    }
    return false;
}

bool CmImageServerVideoDatabaseConnection::GetPanoramicLens(lens_ptr_t& lens)
{
    // Done before anything can fail, so each false below leaves the caller with an empty pointer
    // and not with the lens of an earlier call.
    lens = lens_ptr_t();
    NmThread::CmCriticalSectionScope api(GetApiLock(), true);
    const auto document = GetDeviceXmlDocument();
    if (!document)
        return false;
    try
    {
        std::string error;
        // The reader's error text is dropped; callers learn only that there is no lens.
        std::unique_ptr<NmMediaProcessing::CmImmerVisionLensConfiguration> read =
            NmToolkit::ReadPanoramicLensConfiguration(*document, error);
        // release() gives up the unique ownership as the counted pointer takes the object over, so
        // it has one owner at a time.
        if (read)
            lens = lens_ptr_t(read.release());
    }
    catch (const NmError::CmError&)
    {
        // An error thrown while reading counts as a description without a lens.
        return false;
    }
    return lens.Get() != nullptr;
}
} // namespace NmImageServer
