/*
 * Writes certificates as small XML documents and reads the private form back. Both writers share
 * WritePublicPart, which leaves the root element open so that the private writer can add its key
 * before closing it. Reading runs from text through the parser to ReadFields, which checks the
 * root's name and type and then collects the child elements. Failures leave the readers as
 * CmCertificateXmlError, with an outer error wrapped around the inner one on the way up.
 */
#include "Database/Security/CertificateXml.h"

#include "Database/Security/CertificateXmlError.h"
#include "Primitives/Common/Location.h"

#include <rapidxml/rapidxml.hpp>

#include <cstring>
#include <map>
#include <vector>

namespace NmDatabase::XML
{
namespace
{
constexpr const char* Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>";

std::string EscapedIdentity(const std::string& identity)
{
    std::string escaped;
    escaped.reserve(identity.size());
    // One pass over the input, so the ampersand that begins a written entity is not escaped a
    // second time. Quotes may stay as they are because the identity is written as element content,
    // not as an attribute.
    for (const char c : identity)
    {
        if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else if (c == '&')
            escaped += "&amp;";
        else
            escaped += c;
    }
    return escaped;
}

void WriteElement(std::string& output, const char* name, const std::string& text)
{
    output += "\t<";
    output += name;
    output += '>';
    output += text;
    output += "</";
    output += name;
    output += ">\n";
}

void WritePublicPart(std::string& output, bool withDeclaration, const char* root, const std::string& algorithm,
                     const std::string& identity, const std::string& publicKey, const std::string& signature)
{
    // Former content of the output is dropped, so a document cannot be appended to a text by
    // passing that text in.
    output.clear();
    if (withDeclaration)
        output += Declaration;
    // The type written here is the one ReadFields demands; the two must change together. The root
    // name differs between the writers, and ReadFields accepts just the private one.
    output += std::string("<") + root + " type=\"orvanta\">\n";
    WriteElement(output, "identity", EscapedIdentity(identity));
    WriteElement(output, "public_key", publicKey);
    WriteElement(output, "signature", signature);
    WriteElement(output, "algorithm", algorithm);
}

bool IsNamed(const rapidxml::xml_base<char>& node, const char* name)
{
    // Comparing the sizes first means that the name needs no terminating zero and that "type" does
    // not match a longer name beginning with it.
    return node.name_size() == std::strlen(name) && std::memcmp(node.name(), name, node.name_size()) == 0;
}

NmToolkit::SmCertificateSettings ReadFields(rapidxml::xml_node<char>& node)
{
    if (!IsNamed(node, "certificate"))
        throw CmCertificateXmlError(QM_LOCATION, "Input node is not a 'certificate' element");
    rapidxml::xml_attribute<char>* type = node.first_attribute();
    while (type != nullptr && !IsNamed(*type, "type"))
        type = type->next_attribute();
    if (type == nullptr)
        throw CmCertificateXmlError(QM_LOCATION, "The node 'certificate' has no 'type' attribute");
    if (std::string(type->value(), type->value_size()) != "orvanta")
        throw CmCertificateXmlError(
            QM_LOCATION, "Currently only 'orvanta' is allowed for the 'type' attribute of the 'certificate' node");

    NmToolkit::SmCertificateSettings settings;
    // Pointers into settings let one loop fill whichever field a child names; they stay valid
    // because settings outlives the map.
    std::map<std::string, std::string*> fields = {{"identity", &settings.identity},
                                                  {"public_key", &settings.public_key},
                                                  {"signature", &settings.signature},
                                                  {"algorithm", &settings.algorithm},
                                                  {"private_key", &settings.private_key}};
    std::map<std::string, bool> seen;
    for (rapidxml::xml_node<char>* child = node.first_node(); child != nullptr; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        // Unknown elements are skipped rather than refused, so additional children do no harm to
        // reading.
        const auto field = fields.find(std::string(child->name(), child->name_size()));
        if (field == fields.end())
            continue;
        *field->second = std::string(child->value(), child->value_size());
        // Presence is tracked apart from the value, so an element that is there but empty passes
        // the check below. If an element occurs twice, the last one wins.
        seen[field->first] = true;
    }
    // The algorithm is left out of the required names: without that element the field stays empty,
    // which CertificateKindFromText reads as DSA.
    for (const char* required : {"identity", "public_key", "signature", "private_key"})
    {
        if (!seen[required])
            throw CmCertificateXmlError(QM_LOCATION, std::string("Could not find the '") + required + "' child node!");
    }
    return settings;
}
} // namespace

void WritePrivateDatabaseCertificate(std::string& output, bool withDeclaration, const std::string& algorithm,
                                     const std::string& identity, const std::string& privateKey,
                                     const std::string& publicKey, const std::string& signature)
{
    WritePublicPart(output, withDeclaration, "certificate", algorithm, identity, publicKey, signature);
    WriteElement(output, "private_key", privateKey);
    output += "</certificate>\n";
}

void WritePublicKeyCertificate(std::string& output, bool withDeclaration, const std::string& algorithm,
                               const std::string& identity, const std::string& publicKey, const std::string& signature)
{
    WritePublicPart(output, withDeclaration, "public_key_certificate", algorithm, identity, publicKey, signature);
    output += "</public_key_certificate>\n";
}

// The fields are copied into strings, so the result does not depend on the node or its parse
// buffer.
NmToolkit::SmCertificateSettings ReadPrivateDatabaseCertificate(rapidxml::xml_node<char>& node)
{
    try
    {
        return ReadFields(node);
    }
    catch (const NmError::CmError& error)
    {
        throw CmCertificateXmlError(QM_LOCATION, "Error reading 'certificate' node", error);
    }
}

NmToolkit::SmCertificateSettings XmlCertificateSerializer::XMLReadPrivateDatabaseCertificate(const std::string& text)
{
    // rapidxml parses in place: it changes the buffer and its nodes point into it. Hence the
    // writable copy of the text, which must live as long as the document.
    std::vector<char> buffer(text.begin(), text.end());
    // The parser finds the end of its input by this zero.
    buffer.push_back('\0');
    rapidxml::xml_document<char> document;
    try
    {
        // Document type nodes are kept only to be refused.
        document.parse<rapidxml::parse_doctype_node>(buffer.data());
    }
    catch (const rapidxml::parse_error& error)
    {
        // The parser's exception is no CmError, so it is translated here; otherwise callers
        // catching this program's errors would miss it.
        throw CmCertificateXmlError(QM_LOCATION, std::string("XML Parse error:") + error.what());
    }
    // Without the flag above, the parser would silently skip a document type and this loop could
    // not see it. All top-level nodes are checked before any field is read.
    for (rapidxml::xml_node<char>* node = document.first_node(); node != nullptr; node = node->next_sibling())
    {
        if (node->type() == rapidxml::node_doctype)
            throw CmCertificateXmlError(QM_LOCATION, "XML Parse error:document type declarations are not allowed");
    }
    try
    {
        // The XML declaration and comments get no nodes under the flags used, so the first node is
        // the root element even after a declaration.
        rapidxml::xml_node<char>* root = document.first_node();
        // A text without any element gets the inner error built by hand, so that after the catch
        // below it has the same nesting as a root with the wrong name.
        if (root == nullptr)
            throw CmCertificateXmlError(
                QM_LOCATION, "Error reading 'certificate' node",
                CmCertificateXmlError(QM_LOCATION, "Input node is not a 'certificate' element"));
        return ReadPrivateDatabaseCertificate(*root);
    }
    catch (const NmError::CmError& error)
    {
        throw CmCertificateXmlError(QM_LOCATION, "Error reading 'certificate' node", error);
    }
}
} // namespace NmDatabase::XML
