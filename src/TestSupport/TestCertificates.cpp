/*
 * Builds certificates by writing an openssl configuration file and running the openssl command on
 * it. The state shared between calls is the directory: a name stands for its .cnf, .pem and .key
 * files, and later calls find earlier results by that name. An authority must therefore be made
 * before a server it signs, and its key must still be in its own file then.
 */
#include "TestSupport/TestCertificates.h"

#include "TestSupport/Command.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace NmTestSupport
{
namespace
{
std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
} // namespace

CmTestCertificates::CmTestCertificates(std::filesystem::path directory)
    : m_directory(std::move(directory))
{
    std::filesystem::create_directories(m_directory);
}

std::string CmTestCertificates::Run(const std::string& command) const
{
    // The status starts as a failure, so a command that reports none is not taken for a success.
    // Joining stderr to the output puts openssl's own message into the exception.
    int status = -1;
    const std::string output = CommandOutput(command + " 2>&1", &status);
    if (status != 0)
        throw std::runtime_error("openssl failed: " + command + "\n" + output);
    return output;
}

std::string CmTestCertificates::MakeAuthority(const std::string& name, const std::string& commonName)
{
    const std::filesystem::path config = m_directory / (name + ".cnf");
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // openssl reads it.
    std::ofstream(config) << "[req]\ndistinguished_name=dn\nprompt=no\nx509_extensions=ext\n"
                          << "[dn]\nCN=" << commonName << "\n"
                          << "[ext]\nbasicConstraints=critical,CA:TRUE\nkeyUsage=critical,keyCertSign,cRLSign\n"
                          << "subjectKeyIdentifier=hash\n";
    Run("openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -config " +
        ShellQuoted(config.string()) + " -keyout " + ShellQuoted(KeyPath(name)) + " -out " +
        ShellQuoted(PemPath(name)));
    return PemPath(name);
}

std::string CmTestCertificates::MakeServer(const std::string& name, const std::string& commonName,
                                           const std::vector<std::string>& alternativeNames,
                                           const std::string& authority, const std::string& alias)
{
    const std::filesystem::path config = m_directory / (name + ".cnf");
    std::ofstream file(config);
    file << "[req]\ndistinguished_name=dn\nprompt=no\nx509_extensions=ext\n[dn]\n";
    // With prompt=no openssl needs at least one subject field, so a certificate without a common
    // name gets an organization instead.
    if (!commonName.empty())
        file << "CN=" << commonName << "\n";
    else
        file << "O=Quelmark tests\n";
    file << "[ext]\nbasicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature,keyAgreement\n"
         << "extendedKeyUsage=serverAuth\n";
    if (!alternativeNames.empty())
    {
        file << "subjectAltName=";
        for (size_t i = 0; i < alternativeNames.size(); ++i)
            file << (i ? "," : "") << alternativeNames[i];
        file << "\n";
    }
    // This stream lives until the method returns, so it is closed here to get the whole
    // configuration on disk before openssl runs.
    file.close();
    std::string command = "openssl req -x509 -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 "
                          "-config " +
                          ShellQuoted(config.string()) + " -keyout " + ShellQuoted(KeyPath(name)) + " -out " +
                          ShellQuoted(PemPath(name));
    if (!authority.empty())
        command += " -CA " + ShellQuoted(PemPath(authority)) + " -CAkey " + ShellQuoted(KeyPath(authority));
    Run(command);
    if (!alias.empty())
    {
        // The aliased certificate goes to a second file, because openssl still needs the first as
        // input, and then replaces it under the usual name.
        const std::string trusted = (m_directory / (name + ".alias")).string();
        Run("openssl x509 -in " + ShellQuoted(PemPath(name)) + " -setalias " + ShellQuoted(alias) + " -out " +
            ShellQuoted(trusted));
        std::filesystem::rename(trusted, PemPath(name));
    }
    return PemPath(name);
}

void CmTestCertificates::JoinKeyIntoCertificate(const std::string& name)
{
    const std::string key = ReadAll(KeyPath(name));
    // The append is closed before the key file is removed. Afterwards this name can no longer sign
    // others, since MakeServer looks for the authority's key in its .key file.
    std::ofstream(PemPath(name), std::ios::app) << key;
    std::filesystem::remove(KeyPath(name));
}

std::string CmTestCertificates::Fingerprint(const std::string& name) const
{
    const std::string output = Run("openssl x509 -noout -fingerprint -sha1 -in " + ShellQuoted(PemPath(name)));
    // The digits follow the equals sign: "...=AB:CD\n" becomes "AB:CD" once the line end is cut.
    const size_t equals = output.find('=');
    if (equals == std::string::npos)
        throw std::runtime_error("no fingerprint: " + output);
    std::string digits = output.substr(equals + 1);
    while (!digits.empty() && (digits.back() == '\n' || digits.back() == '\r'))
        digits.pop_back();
    return digits;
}
} // namespace NmTestSupport
