/*
 * Turns each operation of the image-server protocol into the text of one request. The Create
 * functions hand Build a request id, a method name and a lambda; Build makes the document, writes
 * those two elements first, lets the lambda append its own and converts the result to text. The
 * helpers report failure as false, which the && chains carry up to Build, where it becomes the
 * empty string, while malformed XML leaves as an exception. Elements appear in the order the
 * chains add them. The only state the requests share is the encoding, which is read when the text
 * is written.
 */
#include "Toolkits/ImageServer/Communication/CommandRequestBuilder.h"

#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"
#include "Primitives/Xerces/TranscodedString.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"

#include <xercesc/dom/DOMException.hpp>

namespace NmImageServer
{
namespace
{
using NmXerces::CmXmlNodeWrapper;

// Element and value in one step; false when either could not be made.
bool AddText(CmXmlNodeWrapper& parent, const std::string& name, const std::string& value)
{
    // A child that could not be made stops here, before SetValue would go through a null pointer.
    const std::shared_ptr<CmXmlNodeWrapper> child = parent.AddChild(name);
    return child && child->SetValue(value);
}

// std::to_string formats as printf's %d does, which no locale changes.
bool AddNumber(CmXmlNodeWrapper& parent, const std::string& name, int64_t value)
{
    // The 64-bit parameter takes the unsigned request id as well as signed 32-bit values without
    // change: 4294967295 is written as such and not as -1.
    return AddText(parent, name, std::to_string(value));
}

// Writes the element in both cases, so a false flag is stated as "no". Where absence has to mean
// no, as in the goto request, use AddText under a condition instead.
bool AddFlag(CmXmlNodeWrapper& parent, const std::string& name, bool value)
{
    return AddText(parent, name, value ? "yes" : "no");
}

// A copy of the document element of `xml` as the last child of `parent`.
bool AppendXmlFragment(CmXmlNodeWrapper& parent, const std::string& xml)
{
    const std::shared_ptr<NmXerces::CmXmlDocumentWrapper> fragment = NmXerces::CmXmlWrapper().LoadXml(xml);
    if (!fragment)
        return false;
    // `fragment` owns the document the root belongs to and has to live until AddChild has taken
    // its copy.
    const std::shared_ptr<CmXmlNodeWrapper> root = fragment->GetRootNode();
    return root && parent.AddChild(root);
}

// The body shared by goto and the next and previous requests: the time comes first, then the rate.
bool AddTimeAndRate(CmXmlNodeWrapper& call, int64_t time, int32_t compressionRate)
{
    return AddNumber(call, "time", time) && AddNumber(call, "compressionrate", compressionRate);
}
} // namespace

// `fill` runs before this function returns, which is why the callers' lambdas may capture their
// parameters by reference. It must not be kept for later use.
std::string CmCommandRequestBuilder::Build(uint32_t requestId, const std::string& methodName, const fill_t& fill) const
{
    // The try block covers `fill` too, because element names given by a caller reach the DOM
    // there. Exceptions other than DOMException pass through unchanged.
    try
    {
        const std::shared_ptr<NmXerces::CmXmlDocumentWrapper> document =
            NmXerces::CmXmlWrapper::CreateDocument("methodcall");
        if (!document)
            return {};
        const std::shared_ptr<CmXmlNodeWrapper> call = document->GetRootNode();
        // The method name is the text of an element, not an element name, so it need not be a
        // valid XML name.
        if (!call || !AddNumber(*call, "requestid", requestId) || !AddText(*call, "methodname", methodName))
            return {};
        // Requests without a body pass nullptr, which makes an empty function; calling that would
        // throw, so it is tested first. When `fill` fails, the half-built document is dropped here
        // and nothing of it gets out.
        if (fill && !fill(*call))
            return {};
        // The blank line that ends the block is added in this one place, so an empty result
        // carries no terminator either and callers can test it with empty().
        return document->ToString(m_encoding.empty() ? "ascii" : m_encoding) + "\r\n\r\n";
    }
    catch (const xercesc::DOMException& error)
    {
        // An element name that is no XML name: the caller hears of it as an XML error.
        throw NmXerces::CmXmlError(QM_LOCATION, NmXerces::CmTranscodedString(error.getMessage()).GetUtf8String(), 4);
    }
}

// Width and height count only when `transcode` is set, and the time range only when
// options.timeRestricted is; otherwise their values are ignored without an error.
std::string CmCommandRequestBuilder::CreateConnectRequest(uint32_t requestId, const std::string& cameraId,
                                                          const SmConnectParameters& parameters,
                                                          bool alwaysStandardJpeg,
                                                          const SmClientCapabilities& capabilities, bool transcode,
                                                          int32_t width, int32_t height,
                                                          const SmStreamOptions& options) const
{
    return Build(
        requestId, "connect",
        [&](CmXmlNodeWrapper& call)
        {
            // The two credential elements are written even though they hold nothing; an empty
            // value is not a failure for AddText.
            if (!AddText(call, "username", "") || !AddText(call, "password", "") ||
                !AddText(call, "cameraid", cameraId) || !AddFlag(call, "alwaysstdjpeg", alwaysStandardJpeg))
                return false;
            if (transcode)
            {
                // Each dimension is optional by itself. Width 640 with height 0 gives
                // <transcode><allframes>yes</allframes><width>640</width></transcode>.
                const std::shared_ptr<CmXmlNodeWrapper> element = call.AddChild("transcode");
                if (!element || !AddText(*element, "allframes", "yes") ||
                    (width > 0 && !AddNumber(*element, "width", width)) ||
                    (height > 0 && !AddNumber(*element, "height", height)))
                    return false;
            }
            // The parameters travel as one URL-encoded string inside the element, for example
            // "id=cam+7&connectiontoken=", and not as elements of their own.
            if (!AddText(call, "connectparam", SmConnectParameters::ToString(parameters)) ||
                !AddFlag(call, "includesequencenumber", options.includeSequenceNumber) ||
                !AddFlag(call, "includehasmotionflags", options.includeHasMotionFlags) ||
                !AddFlag(call, "includesignatures", options.includeSignatures))
                return false;
            if (options.timeRestricted)
            {
                // Both ends are written in milliseconds; nothing here checks that the beginning
                // comes before the end.
                const std::shared_ptr<CmXmlNodeWrapper> element = call.AddChild("timerestriction");
                if (!element ||
                    !AddNumber(*element, "starttime", options.timeRestriction.GetBegin().GetMilliseconds()) ||
                    !AddNumber(*element, "endtime", options.timeRestriction.GetEnd().GetMilliseconds()))
                    return false;
            }
            if (capabilities.privacyMask || capabilities.multipartData)
            {
                // Signatures travel as a part of their own, so asking for them needs
                // multipart replies.
                const std::shared_ptr<CmXmlNodeWrapper> element = call.AddChild("clientcapabilities");
                // The version goes out only with a mask flag of "yes". With privacyMask set,
                // multipartData not set and signatures requested, the element holds privacymask
                // yes, privacymaskversion 2 and multipartdata yes.
                if (!element || !AddFlag(*element, "privacymask", capabilities.privacyMask) ||
                    (capabilities.privacyMask && !AddText(*element, "privacymaskversion", "2")) ||
                    !AddFlag(*element, "multipartdata", capabilities.multipartData || options.includeSignatures))
                    return false;
            }
            return true;
        });
}

// Carries the same encoded connectparam text as the connect request, but none of its options, so
// this call cannot change the flags or the time range.
std::string CmCommandRequestBuilder::CreateConnectUpdateRequest(uint32_t requestId,
                                                                const SmConnectParameters& parameters) const
{
    return Build(requestId, "connectupdate",
                 [&](CmXmlNodeWrapper& call)
                 { return AddText(call, "connectparam", SmConnectParameters::ToString(parameters)); });
}

// The attributes and the selection are both optional and come after the two fixed elements. If
// either is given and cannot be added, the whole request is given up.
std::string CmCommandRequestBuilder::CreateLiveRequest(uint32_t requestId, int32_t compressionRate,
                                                       const std::string& attributes, bool sendInitialImage,
                                                       const stream_selection_t& selection) const
{
    return Build(requestId, "live",
                 [&](CmXmlNodeWrapper& call)
                 {
                     if (!AddNumber(call, "compressionrate", compressionRate) ||
                         !AddFlag(call, "sendinitialimage", sendInitialImage))
                         return false;
                     // Parsing the attributes inside an element of our own keeps them
                     // attributes: text that would close it or add elements is not well-formed.
                     const std::string trimmed = NmCommon::Trimmed(attributes);
                     // The text a="1" becomes <attributes a="1"/>. The text a="1"/><b would give
                     // two root elements, which the parser refuses, so nothing but attributes can
                     // enter the request this way.
                     if (!trimmed.empty() && !AppendXmlFragment(call, "<attributes " + trimmed + "/>"))
                         return false;
                     // No selection counts as success. One that is given must be appended, unlike
                     // in the adaptive streaming requests below, which ignore that result.
                     return !selection || AppendXmlFragment(call, selection->GetXml());
                 });
}

std::string CmCommandRequestBuilder::CreateChangeLiveCompressionRateRequest(uint32_t requestId,
                                                                            int32_t compressionRate) const
{
    return Build(requestId, "changelivecompressionrate",
                 [&](CmXmlNodeWrapper& call) { return AddNumber(call, "compressionrate", compressionRate); });
}

// Live and playback differ in the method name alone. Only a false from AppendXmlFragment is
// ignored; a selection whose XML is not well-formed still throws, and then no request is made.
std::string CmCommandRequestBuilder::CreateChangeAdaptiveStreamingRequest(uint32_t requestId, bool playback,
                                                                          const stream_selection_t& selection) const
{
    return Build(requestId, playback ? "changeplaybackadaptivestreaming" : "changeliveadaptivestreaming",
                 [&](CmXmlNodeWrapper& call)
                 {
                     // Sent even without the selection's element: the server then keeps its choice.
                     if (selection)
                         AppendXmlFragment(call, selection->GetXml());
                     return true;
                 });
}

std::string CmCommandRequestBuilder::CreateChangeLiveAdaptiveStreamingRequest(uint32_t requestId,
                                                                              const stream_selection_t& selection) const
{
    // The flag is `playback`, so false picks "changeliveadaptivestreaming".
    return CreateChangeAdaptiveStreamingRequest(requestId, false, selection);
}

std::string CmCommandRequestBuilder::CreateChangePlaybackAdaptiveStreamingRequest(
    uint32_t requestId, const stream_selection_t& selection) const
{
    return CreateChangeAdaptiveStreamingRequest(requestId, true, selection);
}

// With no fill function the request holds only its id and name, for id 7:
// <requestid>7</requestid><methodname>stop</methodname>.
std::string CmCommandRequestBuilder::CreateStopRequest(uint32_t requestId) const
{
    return Build(requestId, "stop", nullptr);
}

std::string CmCommandRequestBuilder::CreateBeginRequest(uint32_t requestId, int32_t compressionRate) const
{
    return Build(requestId, "begin",
                 [&](CmXmlNodeWrapper& call) { return AddNumber(call, "compressionrate", compressionRate); });
}

// Has the same body as the begin request, including the compression rate; only the method name
// tells the two apart.
std::string CmCommandRequestBuilder::CreateEndRequest(uint32_t requestId, int32_t compressionRate) const
{
    return Build(requestId, "end",
                 [&](CmXmlNodeWrapper& call) { return AddNumber(call, "compressionrate", compressionRate); });
}

std::string CmCommandRequestBuilder::CreateGotoRequest(uint32_t requestId, int64_t time, int32_t compressionRate,
                                                       bool keyFramesOnly) const
{
    // The server reads an absent "keyframesonly" as no; it is never written as "no".
    return Build(requestId, "goto",
                 [&](CmXmlNodeWrapper& call) {
                     // When keyFramesOnly is false, the second operand is true without calling
                     // AddText, so no element is written and the request still succeeds. When it
                     // is true, the element follows the time and the rate.
                     return AddTimeAndRate(call, time, compressionRate) &&
                            (!keyFramesOnly || AddText(call, "keyframesonly", "yes"));
                 });
}

// This and the three requests after it have identical bodies. Direction, and whether the step is
// by sequence, lie in the method name alone, so a wrong name gives a valid request for another
// operation.
std::string CmCommandRequestBuilder::CreateNextRequest(uint32_t requestId, int64_t time, int32_t compressionRate) const
{
    return Build(requestId, "next",
                 [&](CmXmlNodeWrapper& call) { return AddTimeAndRate(call, time, compressionRate); });
}

std::string CmCommandRequestBuilder::CreatePreviousRequest(uint32_t requestId, int64_t time,
                                                           int32_t compressionRate) const
{
    return Build(requestId, "previous",
                 [&](CmXmlNodeWrapper& call) { return AddTimeAndRate(call, time, compressionRate); });
}

std::string CmCommandRequestBuilder::CreateNextSequenceRequest(uint32_t requestId, int64_t time,
                                                               int32_t compressionRate) const
{
    return Build(requestId, "nextsequence",
                 [&](CmXmlNodeWrapper& call) { return AddTimeAndRate(call, time, compressionRate); });
}

std::string CmCommandRequestBuilder::CreatePreviousSequenceRequest(uint32_t requestId, int64_t time,
                                                                   int32_t compressionRate) const
{
    return Build(requestId, "previoussequence",
                 [&](CmXmlNodeWrapper& call) { return AddTimeAndRate(call, time, compressionRate); });
}

// The elements are named "start" and "stop" here, "starttime" and "stoptime" in the alarms
// request, and "starttime" and "endtime" in the connect request's time restriction. These names
// are part of the protocol and must not be made uniform.
std::string CmCommandRequestBuilder::CreateAviInformationRequest(uint32_t requestId, int64_t start, int64_t stop) const
{
    return Build(requestId, "aviinformation",
                 [&](CmXmlNodeWrapper& call)
                 { return AddNumber(call, "start", start) && AddNumber(call, "stop", stop); });
}

// Shares the method name "alarms" with the request below; the elements alone tell the two forms
// apart. This one gives a centre, a number and a span.
std::string CmCommandRequestBuilder::CreateAlarmsAroundRequest(uint32_t requestId, int64_t centerTime,
                                                               int32_t numberOfAlarms, int64_t timeSpan) const
{
    return Build(requestId, "alarms",
                 [&](CmXmlNodeWrapper& call)
                 {
                     return AddNumber(call, "centertime", centerTime) && AddNumber(call, "numalarms", numberOfAlarms) &&
                            AddNumber(call, "timespan", timeSpan);
                 });
}

// The second form of "alarms", bounded by two points in time and without a limit on the number of
// alarms.
std::string CmCommandRequestBuilder::CreateAlarmsBetweenRequest(uint32_t requestId, int64_t startTime,
                                                                int64_t stopTime) const
{
    return Build(requestId, "alarms",
                 [&](CmXmlNodeWrapper& call)
                 { return AddNumber(call, "starttime", startTime) && AddNumber(call, "stoptime", stopTime); });
}

// The command is passed on as given and is not compared with the known words, so a misspelt one
// still makes a request.
std::string CmCommandRequestBuilder::CreatePtzRequest(uint32_t requestId, const std::string& command) const
{
    return Build(requestId, "ptz", [&](CmXmlNodeWrapper& call) { return AddText(call, "ptzcommand", command); });
}

// The reference size goes with the coordinates in the same request. No value is checked here:
// zero, negative numbers or a centre outside the reference size are written as they are.
std::string CmCommandRequestBuilder::CreatePtzCenterRequest(uint32_t requestId, int32_t referenceWidth,
                                                            int32_t referenceHeight, int32_t centerX, int32_t centerY,
                                                            int32_t zoom) const
{
    return Build(requestId, "ptzcenter",
                 [&](CmXmlNodeWrapper& call)
                 {
                     return AddNumber(call, "refwidth", referenceWidth) &&
                            AddNumber(call, "refheight", referenceHeight) && AddNumber(call, "centerx", centerX) &&
                            AddNumber(call, "centery", centerY) && AddNumber(call, "zoom", zoom);
                 });
}

// The parameters are all int32_t, so the compiler does not notice swapped arguments. The order is
// left, top, right, bottom, and not position followed by size.
std::string CmCommandRequestBuilder::CreatePtzRectangleRequest(uint32_t requestId, int32_t referenceWidth,
                                                               int32_t referenceHeight, int32_t left, int32_t top,
                                                               int32_t right, int32_t bottom) const
{
    return Build(requestId, "ptzrectangle",
                 [&](CmXmlNodeWrapper& call)
                 {
                     return AddNumber(call, "refwidth", referenceWidth) &&
                            AddNumber(call, "refheight", referenceHeight) && AddNumber(call, "left", left) &&
                            AddNumber(call, "top", top) && AddNumber(call, "right", right) &&
                            AddNumber(call, "bottom", bottom);
                 });
}

// Here "ptzcommand" is the method name; in CreatePtzRequest it is the name of an element under the
// method "ptz".
std::string CmCommandRequestBuilder::CreatePtzCommandRequest(uint32_t requestId, const std::string& commandList) const
{
    return Build(requestId, "ptzcommand",
                 [&](CmXmlNodeWrapper& call)
                 {
                     const std::shared_ptr<NmXerces::CmXmlDocumentWrapper> list =
                         NmXerces::CmXmlWrapper().LoadXml(commandList);
                     // The path starts at the document, so it finds the element only as the root:
                     // <commandlist/> is accepted, while <x><commandlist/></x> gives null and with
                     // it an empty request. AppendXmlFragment would accept any root, so it cannot
                     // replace this step.
                     const std::shared_ptr<CmXmlNodeWrapper> root =
                         list ? list->SelectSingleNode("/commandlist") : nullptr;
                     return root && call.AddChild(root);
                 });
}

std::string CmCommandRequestBuilder::CreatePresetRequest(uint32_t requestId, const std::string& presetName) const
{
    return Build(requestId, "preset", [&](CmXmlNodeWrapper& call) { return AddText(call, "presetname", presetName); });
}

// Sends number and name together, whereas the preset request above goes by the name alone.
std::string CmCommandRequestBuilder::CreateSetPresetRequest(uint32_t requestId, int32_t presetNumber,
                                                            const std::string& presetName) const
{
    return Build(requestId, "setpreset",
                 [&](CmXmlNodeWrapper& call)
                 { return AddNumber(call, "presetnumber", presetNumber) && AddText(call, "presetname", presetName); });
}

std::string CmCommandRequestBuilder::CreateGetPresetListRequest(uint32_t requestId) const
{
    return Build(requestId, "getpresetlist", nullptr);
}

std::string CmCommandRequestBuilder::CreateOutputRequest(uint32_t requestId, const std::string& outputName) const
{
    return Build(requestId, "output", [&](CmXmlNodeWrapper& call) { return AddText(call, "outputname", outputName); });
}

// Keys become element names and values their text. A key such as "a b" makes the DOM throw, which
// Build turns into CmXmlError. An empty map gives a request with only id and name.
std::string CmCommandRequestBuilder::CreateMethodCallRequest(uint32_t requestId, const std::string& methodName,
                                                             const std::map<std::string, std::string>& parameters) const
{
    return Build(requestId, methodName,
                 [&](CmXmlNodeWrapper& call)
                 {
                     // The map yields its keys in sorted order, so the same parameters give the
                     // same text whatever the order of insertion: b=2 and a=1 are written as
                     // <a>1</a><b>2</b>. The first failure ends the loop and drops the request.
                     for (const auto& [key, value] : parameters)
                         if (!AddText(call, key, value))
                             return false;
                     return true;
                 });
}
} // namespace NmImageServer
