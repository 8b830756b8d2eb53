#pragma once

#include <dlfcn.h>

#include <sstream>
#include <string>
#include <vector>

namespace NmTestSupport
{
// The journal of the test search-engine plug-in at `path`, one call a line. The plug-in must
// be loaded already (the host never unloads it).
class CmPluginJournal
{
public:
    explicit CmPluginJournal(const char* path)
        : m_handle(::dlopen(path, RTLD_NOW | RTLD_NOLOAD))
    {
    }
    CmPluginJournal(const CmPluginJournal&) = delete;
    CmPluginJournal& operator=(const CmPluginJournal&) = delete;
    ~CmPluginJournal()
    {
        if (m_handle != nullptr)
            ::dlclose(m_handle);
    }

    bool IsLoaded() const { return m_handle != nullptr; }

    std::vector<std::string> Lines() const
    {
        using Read = size_t (*)(char*, size_t);
        const auto read = reinterpret_cast<Read>(::dlsym(m_handle, "TestEngineJournal"));
        std::string text(read(nullptr, 0), '\0');
        read(text.data(), text.size());
        std::vector<std::string> lines;
        std::istringstream stream(text);
        for (std::string line; std::getline(stream, line);)
            lines.push_back(line);
        return lines;
    }

    // The lines that begin with `prefix`.
    std::vector<std::string> Lines(const std::string& prefix) const
    {
        std::vector<std::string> picked;
        for (const std::string& line : Lines())
            if (line.rfind(prefix, 0) == 0)
                picked.push_back(line);
        return picked;
    }

    void Clear() const
    {
        using ClearJournal = void (*)();
        reinterpret_cast<ClearJournal>(::dlsym(m_handle, "TestEngineClearJournal"))();
    }

private:
    void* m_handle;
};
} // namespace NmTestSupport
