#include "Platform/Clock/Clock.h"
#include "TestSupport/ScopedLibrary.h"
#include "Toolkits/Framework/Core/ServiceToolkit.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <dirent.h>
#include <dlfcn.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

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

// The thread count once it has come down to `expected`: a joined thread's entry may stay listed
// for a moment while the kernel finishes with it. Gives up after 10 s.
size_t ThreadCountAfterJoins(size_t expected)
{
    const int64_t end = NmPlatform::CmClock::MonotonicNanoseconds() + 10'000'000'000;
    size_t count = ThreadCount();
    while (count > expected && NmPlatform::CmClock::MonotonicNanoseconds() < end)
    {
        NmPlatform::CmClock::Sleep(1);
        count = ThreadCount();
    }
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

// The balancer, its adapter manager and the load monitors live from their first use until the
// library goes, which ends the manager's and the monitors' threads; the leak check of the
// sanitizer builds sees them released then, and their address check any use of what went first.
TEST(LoadAndUnload, TheVideoLoadBalancerAndTheLoadMonitorsGoWithTheLibrary)
{
    // The thread sanitizer starts a helper thread with the first thread of the process; one made
    // and joined here leaves it counted before the monitor's thread comes.
    std::thread first([] {});
    first.join();
    const size_t before = ThreadCount();
    {
        CmScopedLibrary library(QM_TEST_LIBRARY_PATH);
        ASSERT_TRUE(library.IsLoaded()) << library.GetError();
        NmToolkit::ImToolkit* toolkit =
            library.create("<toolkit type=\"generic\"><provider>probe</provider></toolkit>");
        auto* probe = dynamic_cast<NmToolkit::ImServiceToolkit*>(toolkit);
        ASSERT_NE(nullptr, probe);
        std::string first;
        std::string second;
        probe->ProcessRequest("balancer", first);
        probe->ProcessRequest("balancer", second);
        EXPECT_NE("0", first);
        EXPECT_EQ(first, second);
        // The manager's watcher and publisher, and the CPU monitor that the emulated machine's
        // software adapter started.
        EXPECT_EQ(before + 3, ThreadCount());
        // This machine has no GPU counters, so the GPU retriever has no thread.
        std::string started;
        probe->ProcessRequest("monitors", started);
        EXPECT_EQ(before + 3, ThreadCount());
        library.destroy(toolkit);
        EXPECT_EQ(before + 3, ThreadCount()) << "the manager and the monitors stay until the library goes";
    }
    EXPECT_EQ(nullptr, dlopen(QM_TEST_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD)) << "still loaded";
    EXPECT_EQ(before, ThreadCountAfterJoins(before)) << "the manager's and the CPU monitor's threads ended";
}
// A configured toolkit's life and the library's, over and over: what the library opened (its
// collator, say) goes with it. The sanitizer builds' leak check sees any leftover.
TEST(LoadAndUnload, CyclesLeaveNothingOfTheLibraryBehind)
{
    const std::string configuration =
        "<toolkit type=\"source\"><provider>is</provider><config><server_uri>http://127.0.0.1:1</server_uri>"
        "<device_id>cam</device_id><authorization method=\"Basic\"><user_name>u</user_name><password>p</password>"
        "<protocol>HTTP</protocol></authorization></config></toolkit>";
    for (int cycle = 0; cycle < 100; ++cycle)
    {
        CmScopedLibrary library(QM_LIBRARY_PATH);
        ASSERT_TRUE(library.IsLoaded()) << library.GetError();
        NmToolkit::ImToolkit* toolkit = library.create(configuration.c_str());
        ASSERT_NE(nullptr, toolkit) << cycle;
        library.destroy(toolkit);
    }
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(0, __lsan_do_recoverable_leak_check());
#endif
}
} // namespace
