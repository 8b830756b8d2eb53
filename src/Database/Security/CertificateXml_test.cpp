/*
 * Checks the two document writers and the reader against literal texts, and checks the written
 * documents with xmllint and Python's ElementTree as well. The expected documents are assembled
 * from one shared block of fields, so the layout, reader and refusal tests all rest on the same
 * bytes. Refusals go through a helper that flattens a chain of nested errors into lines, which
 * lets a test tell a wrapped cause from a bare error. The tests share nothing but constants, so
 * they can run in any order.
 */
#include "Database/Security/CertificateXml.h"

#include "Database/Security/CertificateXmlError.h"
#include "TestSupport/Command.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>

namespace NmDatabase::XML
{
namespace
{
// No line break ends the declaration: the root element follows on the same line, and the layout
// test compares that byte for byte.
const std::string Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>";
// Must stay above the two documents that are built from it, since constants of one file are
// initialised in the order in which they are defined.
const std::string Fields = "\t<identity>Camera 7</identity>\n"
                           "\t<public_key>MIIBtz+/==</public_key>\n"
                           "\t<signature>c2ln</signature>\n"
                           "\t<algorithm>SHA2</algorithm>\n";
// The private key is the last child, after the shared fields. Apart from the root element's name,
// it is the one difference between the two documents.
const std::string Certificate =
    "<certificate type=\"orvanta\">\n" + Fields + "\t<private_key>cHJpdg==</private_key>\n</certificate>\n";
const std::string PublicKeyCertificate =
    "<public_key_certificate type=\"orvanta\">\n" + Fields + "</public_key_certificate>\n";

// The messages of the error that reading `text` throws, outermost first, one a line.
std::string ReadError(const std::string& text)
{
    try
    {
        // The result is dropped because only the error matters here. An exception of another type
        // is not caught and fails the calling test.
        XmlCertificateSerializer::XMLReadPrivateDatabaseCertificate(text);
    }
    catch (const CmCertificateXmlError& error)
    {
        std::string messages = error.GetMessage();
        // Goes from the outer error to its cause, so a cause wrapped twice comes back as three
        // lines.
        for (const NmError::CmError* inner = error.GetInnerError(); inner != nullptr; inner = inner->GetInnerError())
            messages += "\n" + inner->GetMessage();
        return messages;
    }
    // This failure does not stop the test. The empty text returned next matches no expected
    // message, so the caller's own check fails too and the loop goes on to the next case.
    ADD_FAILURE() << "accepted: " << text;
    return {};
}

TEST(CertificateXmlTest, DocumentsAreWrittenInTheirFixedLayout)
{
    for (const bool withDeclaration : {false, true})
    {
        const std::string prefix = withDeclaration ? Declaration : "";
        // The string starts with old content to show that a writer replaces what is there and does
        // not append to it.
        std::string output = "left over";
        WritePrivateDatabaseCertificate(output, withDeclaration, "SHA2", "Camera 7", "cHJpdg==", "MIIBtz+/==", "c2ln");
        EXPECT_EQ(prefix + Certificate, output);
        output = "left over";
        WritePublicKeyCertificate(output, withDeclaration, "SHA2", "Camera 7", "MIIBtz+/==", "c2ln");
        EXPECT_EQ(prefix + PublicKeyCertificate, output);
    }
}

TEST(CertificateXmlTest, OtherToolsReadTheWrittenDocuments)
{
    const NmTestSupport::CmTempDirectory directory;
    // Holds the three characters that the writers escape, and double quotes, which may stand
    // unescaped in element text.
    const std::string identity = "Site <north> & \"gate\"";
    std::string certificate;
    std::string publicKey;
    WritePrivateDatabaseCertificate(certificate, true, "MD5", identity, "cHJpdg==", "MIIB", "c2ln");
    WritePublicKeyCertificate(publicKey, false, "", identity, "MIIB", "c2ln");
    // Prints the root's tag, its type and then each child as tag=text, joined by "|". An empty
    // element has no text object in ElementTree, hence the fallback to '', which gives
    // "algorithm=" for the second document.
    const std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "r = E.parse(sys.argv[1]).getroot()\n"
        "print('|'.join([r.tag, r.get('type')] + [(c.tag + '=' + (c.text or '')) for c in r]))\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {certificate, "certificate|orvanta|identity=" + identity +
                          "|public_key=MIIB|signature=c2ln|algorithm=MD5|private_key=cHJpdg=="},
        {publicKey,
         "public_key_certificate|orvanta|identity=" + identity + "|public_key=MIIB|signature=c2ln|algorithm="}};
    for (const auto& [text, expected] : cases)
    {
        const std::string path = directory / "certificate.xml";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the commands below open it. Opening it also truncates the text of the
        // previous case.
        std::ofstream(path) << text;
        // Starts at a value other than 0, so a status that was never set cannot pass for success.
        int status = -1;
        NmTestSupport::CommandOutput("xmllint --noout " + NmTestSupport::ShellQuoted(path) + " 2>&1", &status);
        EXPECT_EQ(0, status) << text;
        EXPECT_EQ(expected + "\n",
                  NmTestSupport::CommandOutput("/usr/bin/python3 -c " + NmTestSupport::ShellQuoted(script) + " " +
                                               NmTestSupport::ShellQuoted(path)));
    }
    const NmToolkit::SmCertificateSettings read =
        XmlCertificateSerializer::XMLReadPrivateDatabaseCertificate(certificate);
    EXPECT_EQ(identity, read.identity);
}

TEST(CertificateXmlTest, ReaderTakesTheFieldsOfACertificate)
{
    struct SmCase
    {
        std::string text;
        std::string identity;
        std::string algorithm;
    };
    // The second text shows what the reader tolerates: a comment and an unknown child are skipped,
    // a missing algorithm gives an empty string, and of two identities the later one counts, "two"
    // and not "one".
    const std::vector<SmCase> cases = {
        {Declaration + Certificate, "Camera 7", "SHA2"},
        {"<certificate type=\"orvanta\"><!-- note --><identity>one</identity><other>x</other>"
         "<identity>two</identity><public_key>p</public_key><signature>s</signature><private_key>k</private_key>"
         "</certificate>",
         "two", ""}};
    for (const SmCase& entry : cases)
    {
        const NmToolkit::SmCertificateSettings settings =
            XmlCertificateSerializer::XMLReadPrivateDatabaseCertificate(entry.text);
        EXPECT_EQ(entry.identity, settings.identity);
        EXPECT_EQ(entry.algorithm, settings.algorithm);
        EXPECT_FALSE(settings.public_key.empty());
        EXPECT_FALSE(settings.signature.empty());
        EXPECT_FALSE(settings.private_key.empty());
    }
}

TEST(CertificateXmlTest, ReaderRefusesWhatIsNotACertificate)
{
    // The document's reader wraps the node reader's error once more.
    const std::string wrapped = "Error reading 'certificate' node\nError reading 'certificate' node\n";
    // Leaves out the algorithm, which is optional, so the cases using this body fail by their root
    // element alone.
    const std::string body = "<identity>i</identity><public_key>p</public_key><signature>s</signature>"
                             "<private_key>k</private_key>";
    // Element name and type are compared with case. Empty text gets past the parser and is refused
    // for lacking the root element. The cases without an identity, public key or signature lack
    // the private key as well, so they also fix that the private key is looked for after those
    // fields.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<Certificate type=\"orvanta\">" + body + "</Certificate>", "Input node is not a 'certificate' element"},
        {PublicKeyCertificate, "Input node is not a 'certificate' element"},
        {"", "Input node is not a 'certificate' element"},
        {"<certificate>" + body + "</certificate>", "The node 'certificate' has no 'type' attribute"},
        {"<certificate type=\"ORVANTA\">" + body + "</certificate>",
         "Currently only 'orvanta' is allowed for the 'type' attribute of the 'certificate' node"},
        {"<certificate type=\"orvanta\"><public_key>p</public_key><signature>s</signature></certificate>",
         "Could not find the 'identity' child node!"},
        {"<certificate type=\"orvanta\"><identity>i</identity><signature>s</signature></certificate>",
         "Could not find the 'public_key' child node!"},
        {"<certificate type=\"orvanta\"><identity>i</identity><public_key>p</public_key></certificate>",
         "Could not find the 'signature' child node!"},
        {"<certificate type=\"orvanta\"><identity>i</identity><public_key>p</public_key>"
         "<signature>s</signature></certificate>",
         "Could not find the 'private_key' child node!"}};
    for (const auto& [text, cause] : cases)
    {
        EXPECT_EQ(wrapped + cause, ReadError(text));
    }
}

TEST(CertificateXmlTest, TextThatIsNotXmlIsAParseError)
{
    // Only the start of each message is compared, which leaves the rest of the parser's wording
    // open for the unclosed element.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"certificate", "XML Parse error:expected <"},
        {"<certificate type=\"orvanta\">", "XML Parse error:"},
        {"<!DOCTYPE certificate [<!ENTITY e \"x\">]>" + Certificate,
         "XML Parse error:document type declarations are not allowed"}};
    for (const auto& [text, start] : cases)
    {
        const std::string description = ReadError(text);
        EXPECT_EQ(0u, description.find(start)) << description;
        // The helper puts a line break before each inner message, so a text without one means that
        // a parse error is reported bare, not wrapped as a node error is.
        EXPECT_EQ(std::string::npos, description.find('\n')) << description;
    }
}
} // namespace
} // namespace NmDatabase::XML
