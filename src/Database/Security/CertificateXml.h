#pragma once

#include "Database/Security/CertificateSettings.h"

#include <rapidxml/rapidxml.hpp>

#include <string>

// The two certificate documents: "certificate", which carries the private key and is applied to
// a database, and "public_key_certificate", written beside exports. The writers lay them out byte
// for byte as stored files and peers know them; the field texts go in as they are, except that
// "<", ">" and "&" in an identity are escaped so that the reader gives the identity back and its
// self-signature still holds.
namespace NmDatabase::XML
{
void WritePrivateDatabaseCertificate(std::string& output, bool withDeclaration, const std::string& algorithm,
                                     const std::string& identity, const std::string& privateKey,
                                     const std::string& publicKey, const std::string& signature);
void WritePublicKeyCertificate(std::string& output, bool withDeclaration, const std::string& algorithm,
                               const std::string& identity, const std::string& publicKey, const std::string& signature);

// The fields of a "certificate" element of type "orvanta"; the algorithm may be missing, the
// other four may not. Failures are CmCertificateXmlError "Error reading 'certificate' node"
// around the cause.
NmToolkit::SmCertificateSettings ReadPrivateDatabaseCertificate(rapidxml::xml_node<char>& node);

class XmlCertificateSerializer
{
public:
    // The text comes from outside (a certificate applied to the database): a document type
    // declaration is refused with the parse errors, "XML Parse error:" + the parser's message.
    static NmToolkit::SmCertificateSettings XMLReadPrivateDatabaseCertificate(const std::string& text);
};
} // namespace NmDatabase::XML
