#include "Primitives/Library/Library.h"
#include "Primitives/Library/LibraryError.h"

#include "Primitives/Common/SystemError.h"
#include "Platform/LastError/LastError.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

using NmFile::CmFile;
using NmLibrary::CmLibrary;
using NmLibrary::CmLibraryError;

namespace
{
using Answer = int (*)();

int Call(const CmLibrary& library)
{
    return reinterpret_cast<Answer>(library.LookupFunctionPointer("PluginAnswer"))();
}

bool StillLoaded(const char* path)
{
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        ::dlclose(handle);
    return handle != nullptr;
}

// Gives back the one load a library object left behind on purpose, so the process is as the test
// found it for the tests after it.
void ReleaseLeftLoaded(const char* path)
{
    void* handle = ::dlopen(path, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, handle);
    ::dlclose(handle);
    ::dlclose(handle);
}
} // namespace

TEST(DynamicLibrary, LoadsLooksUpAndUnloads)
{
    CmLibrary library(true);
    try
    {
        library.LookupFunctionPointer("PluginAnswer");
        ADD_FAILURE();
    }
    catch (const CmLibraryError& error)
    {
        EXPECT_EQ(NmLibrary::LibraryErrorLookup, error.GetErrorCode());
        EXPECT_STREQ("Error looking up function 'PluginAnswer'. The library is not loaded!", error.what());
    }

    library.Load(CmFile(QM_TEST_PLUGIN_ALPHA));
    EXPECT_EQ("plugin.alpha", library.GetName());
    EXPECT_EQ(1, Call(library));
    EXPECT_EQ(nullptr, library.LookupFunctionPointer("NoSuchExport"));

    // A second load lets the first library go.
    library.LoadEx(CmFile(QM_TEST_PLUGIN_BETA), NmLibrary::LoadWithAlteredSearchPath);
    EXPECT_EQ("plugin_beta", library.GetName());
    EXPECT_EQ(2, Call(library));
    EXPECT_FALSE(StillLoaded(QM_TEST_PLUGIN_ALPHA));
    library.Unload();
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_EQ("plugin_beta", library.GetName());
    EXPECT_FALSE(StillLoaded(QM_TEST_PLUGIN_BETA));
    EXPECT_THROW(library.Unload(), CmLibraryError);
}

TEST(DynamicLibrary, UnloadsOnDestructionOnlyWhenAsked)
{
    {
        CmLibrary kept(false);
        kept.Load(CmFile(QM_TEST_PLUGIN_ALPHA));
    }
    EXPECT_TRUE(StillLoaded(QM_TEST_PLUGIN_ALPHA));
    ReleaseLeftLoaded(QM_TEST_PLUGIN_ALPHA);
    EXPECT_FALSE(StillLoaded(QM_TEST_PLUGIN_ALPHA));
    {
        CmLibrary released(true);
        released.Load(CmFile(QM_TEST_PLUGIN_BETA));
        EXPECT_TRUE(StillLoaded(QM_TEST_PLUGIN_BETA));
    }
    EXPECT_FALSE(StillLoaded(QM_TEST_PLUGIN_BETA));
}

TEST(DynamicLibrary, FailedLoadsSayWhichFileAndWhy)
{
    CmLibrary library(true);
    library.Load(CmFile(QM_TEST_PLUGIN_BETA));
    struct
    {
        std::string path;
        uint32_t code;
    } const failures[] = {{"/nonexistent/plugin.so", NmPlatform::ErrorFileNotFound},
                          {QM_TEST_PLUGIN_ALPHA ".missing", NmPlatform::ErrorFileNotFound},
                          {"/etc/passwd", NmPlatform::ErrorModNotFound}};
    for (const auto& f : failures)
    {
        try
        {
            library.Load(CmFile(f.path));
            ADD_FAILURE() << f.path;
        }
        catch (const CmLibraryError& error)
        {
            EXPECT_EQ(NmLibrary::LibraryErrorLoad, error.GetErrorCode());
            EXPECT_EQ("Error loading library '" + f.path + "'!", error.GetMessage());
            auto inner = dynamic_cast<const NmError::CmSystemError*>(error.GetInnerError());
            ASSERT_NE(nullptr, inner);
            EXPECT_EQ(0u, inner->GetMessage().find("LoadLibrary failed!"));
            EXPECT_EQ(f.code, static_cast<uint32_t>(inner->GetErrorCode()));
        }
        // The library loaded before is gone, and nothing new is held.
        EXPECT_FALSE(library.IsLoaded());
    }

    // From the system's folders only the file name counts.
    library.LoadFromSystem(CmFile("/nowhere/libm.so.6"));
    EXPECT_EQ("libm.so", library.GetName());
    EXPECT_NE(nullptr, library.LookupFunctionPointer("cos"));
}
