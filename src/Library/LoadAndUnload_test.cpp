#include "TestSupport/ScopedLibrary.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <dlfcn.h>

namespace
{
size_t ThreadCount()
{
    size_t count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == nullptr)
        return 0;
    while (const dirent* entry = readdir(tasks))
        count += entry->d_name[0] != '.' ? 1 : 0;
    closedir(tasks);
    return count;
}

TEST(LoadAndUnload, StartsNoThreadAndLeavesNothingLoaded)
{
    const size_t before = ThreadCount();
    {
        CmScopedLibrary library(QM_LIBRARY_PATH);
        ASSERT_TRUE(library.IsLoaded()) << library.GetError();
        EXPECT_EQ(before, ThreadCount());
        EXPECT_EQ(nullptr, library.create("<toolkit type=\"source\"><provider>is</provider></toolkit>"));
        EXPECT_EQ(before, ThreadCount());
    }
    EXPECT_EQ(nullptr, dlopen(QM_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD)) << "still loaded";
    EXPECT_EQ(before, ThreadCount());
}
} // namespace
