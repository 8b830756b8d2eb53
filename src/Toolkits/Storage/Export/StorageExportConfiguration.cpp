/*
 * Turns the export's XML configuration into an SmExportConfiguration and writes the XML for the
 * two sources that go with it: the track wrapped in its decoding chain, and the finished table
 * read back. ReadExportConfiguration loads the text and hands it to Read, which fills one result
 * section by section, so with several faults the order of the sections decides which is reported.
 * Faults leave as exceptions, so a caller never receives a half-filled result. ReadEncryption and
 * GenerateTableKey share one spelling of the DES name and have to agree on it, since it decides
 * both the accepted strength and the key length.
 */
#include "Toolkits/Storage/Export/StorageExportConfiguration.h"

#include "Primitives/Common/CiString.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/FipsMode.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Xerces/XmlDocumentWrapper.h"
#include "Primitives/Xerces/XmlError.h"
#include "Primitives/Xerces/XmlNodeWrapper.h"
#include "Primitives/Xerces/XmlWrapper.h"
#include "Toolkits/Framework/Core/ExportConfiguration.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <random>
#include <tuple>

namespace NmToolkit
{
namespace
{
// Compared exactly, unlike the keywords that go through EqualsIgnoringCase: "des" is handled as
// any other algorithm, with a default strength of 256.
constexpr char DesAlgorithm[] = "DES";

// An empty value counts as no value, so callers handle both in one branch.
bool ReadText(const NmXerces::CmXmlNodeWrapper& node, std::string& text)
{
    return node.GetValue(text) && !text.empty();
}

// The path serves both as the query and as the key named in the error. A missing node and an empty
// one, such as <bank_path/>, give the same error.
std::string RequireText(NmXerces::CmXmlDocumentWrapper& document, const std::string& path, const char* detail)
{
    const auto node = document.SelectSingleNode(path);
    std::string text;
    if (!node || !ReadText(*node, text))
        throw CmInvalidArgumentError<2>(path, detail);
    return text;
}

bool EqualsIgnoringCase(const std::string& text, const char* expected)
{
    return NmCommon::cistring_t(text.c_str()) == expected;
}

// The query gathers entries from every table element under config, in case there is more than one.
// No entries leave the map empty, which is not a fault.
void ReadMetaData(NmXerces::CmXmlDocumentWrapper& document, SmExportConfiguration& result)
{
    for (const auto& entry : document.SelectNodes("/toolkit/config/table/meta_data/entry"))
    {
        std::string key;
        if (!entry->GetAttributeValue("key", key))
            throw CmInvalidArgumentError<2>("/toolkit/config/table/meta_data/key",
                                            "A key attribute must be present on a meta_data node!");
        std::string value;
        const auto children = entry->GetChildNodes();
        // Child nodes are written out as text and joined, so <note a="1"/><x>y</x> is stored with
        // its markup. An entry without children must have text of its own; <entry key="k"/> is
        // refused.
        if (!children.empty())
            for (const auto& child : children)
                value += child->ToString("UTF-8");
        else if (!ReadText(*entry, value))
            throw CmInvalidArgumentError<0>("/toolkit/config/table/meta_data",
                                            "Could not parse value of meta_data node!");
        // Assignment lets a later entry replace an earlier one with the same key: "case" given as
        // 17 and then 18 ends as 18.
        result.metaData[key] = value;
    }
}

// The mere presence of the element turns encryption on. Without it the algorithm and password stay
// empty and the strength stays 0.
void ReadEncryption(NmXerces::CmXmlDocumentWrapper& document, SmExportConfiguration& result)
{
    const auto encryption = document.SelectSingleNode("/toolkit/config/encryption");
    if (!encryption)
        return;
    result.encryptionOn = true;
    if (!encryption->GetAttributeValue("algorithm", result.algorithm))
        result.algorithm = "AES";
    // Decides the FIPS check, the default strength and the lowest accepted strength below.
    const bool des = result.algorithm == DesAlgorithm;
    if (des && NmCommon::IsFipsModeEnabled())
        throw NmError::CmError(QM_LOCATION,
                               "Database can not be encrypted using the DES algorithm on a FIPS enabled machine.");
    // The default applies only when the attribute is missing; a written "0" is kept and refused by
    // the check below. The field has 16 bits, so "70000" fails in the conversion and surfaces as a
    // configuration that could not be parsed.
    if (!encryption->GetAttributeValue("strength", result.strength))
        result.strength = des ? 56 : 256;
    // A shorter key would be padded by repeating its first character.
    if (result.strength < (des ? 56 : 128))
        throw CmInvalidArgumentError<1>("/toolkit/config/encryption strength", std::to_string(result.strength),
                                        "The strength must be at least 56 for DES and 128 for any other algorithm!");
    // Read last, so an unacceptable strength is reported before a missing password.
    result.password = RequireText(document, "/toolkit/config/encryption/password",
                                  "When export encryption is chosen a password node must be present and have a value!");
}

void ReadSigning(NmXerces::CmXmlDocumentWrapper& document, SmExportConfiguration& result)
{
    const auto signing = document.SelectSingleNode("/toolkit/config/signing");
    if (!signing)
        return;
    std::string text;
    // fail_on_invalid_signature is looked at only when recorded signatures are included; otherwise
    // the default of true stays. Once it is looked at, anything but "true" switches it off, "no"
    // for example.
    if (signing->GetAttributeValue("recorded_signatures", text) && EqualsIgnoringCase(text, "include"))
    {
        result.recordedSignatures = 1;
        if (signing->GetAttributeValue("fail_on_invalid_signature", text))
            result.failOnInvalidSignature = EqualsIgnoringCase(text, "true");
    }
    // An unknown word gives 0, the same as leaving the signatures out, and is not reported as a
    // fault.
    if (signing->GetAttributeValue("exported_signatures", text))
        result.exportedSignatures = EqualsIgnoringCase(text, "include")    ? 1
                                    : EqualsIgnoringCase(text, "generate") ? 2
                                                                           : 0;
}

// The order of the calls is the order in which faults are found: a configuration that lacks both
// track and bank path is refused for the track.
void Read(NmXerces::CmXmlDocumentWrapper& document, SmExportConfiguration& result)
{
    std::tie(result.beginTime, result.endTime) = ReadExportSpan(document);
    result.removableMasksLifted = ReadRemovableMasksLifted(document);

    const auto track = document.SelectSingleNode("/toolkit/config/track/toolkit");
    if (!track)
        throw CmInvalidArgumentError<2>("/toolkit/config/track/toolkit",
                                        "An export toolkit must have an internal source toolkit!");
    // Kept as text because InjectConditionalVideoDecoder later parses it as a document of its own.
    result.trackToolkit = track->ToString("UTF-8");

    result.bankPath =
        RequireText(document, "/toolkit/config/bank_path", "A bank_path node must be present and have a value!");

    if (const auto authorization = document.SelectSingleNode("/toolkit/config/authorization"))
        result.authorization = NmImageServer::ReadAuthorizationSettings(authorization->ToString("UTF-8"));

    // A missing table is not refused here; the required name just below reports it.
    if (const auto table = document.SelectSingleNode("/toolkit/config/table"))
    {
        std::string reexport;
        result.reexportDisallowed =
            table->GetAttributeValue("reexport_enabled", reexport) && EqualsIgnoringCase(reexport, "false");
    }
    result.tableName =
        RequireText(document, "/toolkit/config/table/name", "A table name node must be present and have a value!");
    // Optional: the result of GetValue is ignored, so a description without a value is no fault.
    if (const auto description = document.SelectSingleNode("/toolkit/config/table/description"))
        description->GetValue(result.tableDescription);
    ReadMetaData(document, result);
    ReadEncryption(document, result);
    ReadSigning(document, result);
}
} // namespace

SmExportConfiguration ReadExportConfiguration(const std::string& configuration)
{
    SmExportConfiguration result;
    // Covers the reading as well as the loading, since converting an attribute can also raise an
    // XML error. The argument errors and the FIPS error thrown by the helpers pass through
    // unchanged.
    try
    {
        const auto document = NmXerces::CmXmlWrapper().LoadXml(configuration);
        Read(*document, result);
    }
    catch (const NmXerces::CmXmlError& error)
    {
        throw CmInvalidArgumentError<2>("/toolkit", "Could not parse configuration: " + error.GetDescription());
    }
    return result;
}

// Builds the chain from the outside in, with the track's toolkit as the innermost element. XML
// errors are not translated here as they are in ReadExportConfiguration.
std::string InjectConditionalVideoDecoder(const std::string& trackToolkit, bool removableMasksLifted)
{
    const auto track = NmXerces::CmXmlWrapper().LoadXml(trackToolkit);
    const auto trackRoot = track->SelectSingleNode("/toolkit");
    const auto document = NmXerces::CmXmlWrapper::CreateDocument("toolkit");
    const auto root = document->GetRootNode();
    root->SetAttributeValue("type", "source");
    root->AddChild("provider")->SetValue("dxr");
    const auto encoder = root->AddChild("config")->AddChild("jpeg_encoder");
    encoder->SetAttributeValue("non_bitmap_pass_through", "true");
    encoder->SetAttributeValue("normalize", "true");
    const auto decoder = encoder->AddChild("conditional_video_decoder");
    decoder->SetAttributeValue("removable_masks_lifted", removableMasksLifted ? "true" : "false");
    // Text whose root is not a toolkit element leaves the decoder without a source, and no error
    // is raised at this point.
    if (trackRoot)
        decoder->AddChild(trackRoot);
    return document->ToString("UTF-8");
}

// Values are set through the node wrapper instead of being pasted into text, so a path such as
// "banks/a&b" survives the round trip.
std::string BuildReadBackConfiguration(const SmExportConfiguration& configuration)
{
    const auto document = NmXerces::CmXmlWrapper::CreateDocument("toolkit");
    const auto root = document->GetRootNode();
    root->SetAttributeValue("type", "source");
    root->AddChild("provider")->SetValue("qvts");
    const auto table = root->AddChild("config")->AddChild("table");
    table->AddChild("name")->SetValue(configuration.tableName);
    const auto bank = table->AddChild("bank");
    bank->AddChild("path")->SetValue(configuration.bankPath);
    // The table's password is handed over as the bank's authorization; a table without encryption
    // gets no authorization element.
    if (configuration.encryptionOn)
    {
        const auto authorization = bank->AddChild("authorization");
        authorization->SetAttributeValue("method", "anonymous");
        authorization->AddChild("password")->SetValue(configuration.password);
    }
    return document->ToString("UTF-8");
}

std::string GenerateTableKey(const std::string& algorithm, uint16_t strength)
{
    static const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // The division drops any remainder: 135 gives 16 characters, "DES" with 56 gives 7 + 1 = 8,
    // and a strength of 0 gives an empty key.
    const size_t length = strength / 8 + (algorithm == DesAlgorithm ? 1 : 0);
    std::string key;
    key.reserve(length);
    std::random_device device;
    for (size_t i = 0; i < length; ++i)
    {
        // Each character comes from a new generator seeded by its own draw from the device. The
        // drawn number is reduced to an index into the 62 characters: 1024 % 62 = 32 picks 'W'.
        std::mt19937 generator(device());
        std::uniform_int_distribution<int> distribution(1024, 65535);
        key.push_back(alphabet[static_cast<size_t>(distribution(generator)) % alphabet.size()]);
    }
    return key;
}
} // namespace NmToolkit
