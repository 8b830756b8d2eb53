#pragma once

#include "Toolkits/Framework/Core/EntryPoints.h"

#include <dlfcn.h>

#include <string>

// The library as an application loads it, for tests and benchmarks: by path, its two entry
// points looked up by name, unloaded at the end of the scope.
class CmScopedLibrary
{
public:
    explicit CmScopedLibrary(const std::string& path)
        : m_handle(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL))
    {
        if (m_handle == nullptr)
        {
            m_error = dlerror();
            return;
        }
        create = reinterpret_cast<NmToolkit::create_instance_t>(dlsym(m_handle, "CreateInstance"));
        destroy = reinterpret_cast<NmToolkit::delete_instance_t>(dlsym(m_handle, "DeleteInstance"));
        if (create == nullptr || destroy == nullptr)
            m_error = "an entry point is missing";
    }
    CmScopedLibrary(const CmScopedLibrary&) = delete;
    CmScopedLibrary& operator=(const CmScopedLibrary&) = delete;
    ~CmScopedLibrary()
    {
        if (m_handle != nullptr)
            dlclose(m_handle);
    }

    bool IsLoaded() const { return create != nullptr && destroy != nullptr; }
    // Why it is not.
    const std::string& GetError() const { return m_error; }

    NmToolkit::create_instance_t create = nullptr;
    NmToolkit::delete_instance_t destroy = nullptr;

private:
    void* m_handle;
    std::string m_error;
};
