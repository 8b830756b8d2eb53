#include "TestSupport/ReferenceCache.h"

#include "TestSupport/Command.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NmTestSupport
{
namespace
{
namespace fs = std::filesystem;

std::string ReadText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool WriteText(const fs::path& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out.flush());
}

std::string Sha256(const std::string& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
    {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", digest[i]);
        hex += digits;
    }
    return hex;
}

// The program file a command starts, found on PATH as the shell finds it; empty when not found.
fs::path ProgramOf(const std::string& command)
{
    const std::string name = command.substr(0, command.find(' '));
    if (name.find('/') != std::string::npos)
        return name;
    const char* path = std::getenv("PATH");
    std::istringstream folders(path != nullptr ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (::access((fs::path(folder) / name).c_str(), X_OK) == 0)
            return fs::path(folder) / name;
    return {};
}

// The program's identity: its path, size and change time, which an upgrade changes.
std::string Identity(const fs::path& program)
{
    struct stat info = {};
    if (program.empty() || ::stat(program.c_str(), &info) != 0)
        return "absent " + program.string();
    return program.string() + " " + std::to_string(info.st_size) + " " + std::to_string(info.st_mtim.tv_sec) + "." +
           std::to_string(info.st_mtim.tv_nsec);
}

// Holds an exclusive lock on a file for as long as it lives.
class CmFileLock
{
public:
    explicit CmFileLock(const fs::path& path)
        : m_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
    {
        if (m_fd >= 0)
            ::flock(m_fd, LOCK_EX);
    }
    ~CmFileLock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CmFileLock(const CmFileLock&) = delete;
    CmFileLock& operator=(const CmFileLock&) = delete;

private:
    int m_fd;
};

// What `ffmpeg -version` says, asked once per ffmpeg program file and kept beside the references.
std::string FfmpegVersion(const fs::path& cache)
{
    const std::string identity = Identity(ProgramOf("ffmpeg"));
    const fs::path kept = cache / ("ffmpeg-version-" + Sha256(identity));
    if (fs::exists(kept))
        return ReadText(kept);
    int status = -1;
    const std::string version = CommandOutput("ffmpeg -version 2>&1", &status);
    const fs::path partial = kept.string() + ".partial-" + std::to_string(::getpid());
    if (status == 0 && WriteText(partial, version))
        fs::rename(partial, kept);
    return version;
}

// The command's text with every file named by its role: inputs by their bytes, outputs by
// their place. Longer paths go first, so a folder does not eat the files in it.
std::string KeyText(const std::string& command, const SmCommandFiles& files)
{
    std::vector<std::pair<std::string, std::string>> names;
    for (size_t i = 0; i < files.inputs.size(); ++i)
        names.emplace_back(files.inputs[i], "<input " + Sha256(ReadText(files.inputs[i])) + ">");
    for (size_t i = 0; i < files.outputs.size(); ++i)
        names.emplace_back(files.outputs[i], "<output " + std::to_string(i) + ">");
    std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    std::string text = command;
    for (const auto& [path, name] : names)
        for (size_t at = text.find(path); at != std::string::npos; at = text.find(path, at + name.size()))
            text.replace(at, path.size(), name);
    return text;
}

bool CopyKept(const fs::path& entry, const SmCommandFiles& files, std::string& output, int& status)
{
    std::error_code error;
    for (size_t i = 0; i < files.outputs.size(); ++i)
    {
        fs::copy(entry / std::to_string(i), files.outputs[i],
                 fs::copy_options::overwrite_existing | fs::copy_options::recursive, error);
        if (error)
            return false;
    }
    output = ReadText(entry / "output");
    status = std::stoi(ReadText(entry / "status"));
    return true;
}

// Keeps what the command made; a half-written entry is never seen, as it appears by a rename.
void Keep(const fs::path& entry, const SmCommandFiles& files, const std::string& output, int status)
{
    const fs::path partial = entry.string() + ".partial-" + std::to_string(::getpid());
    std::error_code error;
    fs::remove_all(partial, error);
    if (!fs::create_directories(partial, error))
        return;
    bool written = WriteText(partial / "output", output) && WriteText(partial / "status", std::to_string(status));
    for (size_t i = 0; written && i < files.outputs.size(); ++i)
    {
        fs::copy(files.outputs[i], partial / std::to_string(i), fs::copy_options::recursive, error);
        written = !error;
    }
    if (written)
        fs::rename(partial, entry, error);
    fs::remove_all(partial, error);
}
} // namespace

std::string ReferenceOutput(const std::string& command, const SmCommandFiles& files, int* exitStatus)
{
    const fs::path cache = QM_REFERENCE_CACHE_DIR;
    std::error_code error;
    fs::create_directories(cache, error);
    const std::string key =
        Sha256(KeyText(command, files) + "\n" + Identity(ProgramOf(command)) + "\n" + FfmpegVersion(cache));
    const fs::path entry = cache / key;
    std::string output;
    int status = -1;
    if (!fs::exists(entry))
    {
        // Makers of the same reference wait for the first, then find what it kept.
        const CmFileLock lock(cache / (key + ".lock"));
        if (!fs::exists(entry))
        {
            output = CommandOutput(command, &status);
            if (status == 0)
                Keep(entry, files, output, status);
            if (exitStatus != nullptr)
                *exitStatus = status;
            return output;
        }
    }
    if (!CopyKept(entry, files, output, status))
        output = CommandOutput(command, &status);
    if (exitStatus != nullptr)
        *exitStatus = status;
    return output;
}
} // namespace NmTestSupport
