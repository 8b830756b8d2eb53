/*
 * Exercises the dictionary through a loaded copy of the library: toolkits are created from XML
 * text, registered under names, reached through references and removed again. Probe toolkits make
 * the effects visible, since they answer requests about their configuration and the number of live
 * probes, and can fail, sleep or print on demand. The dictionary outlives the single tests, so a
 * name or reference left behind by one would disturb the live counts of another. The last pair of
 * tests covers unloading, which needs a process of its own.
 */
#include "Toolkits/Storage/Dictionary/KLNGenericToolkit.h"

#include "TestSupport/ChildProcess.h"
#include "TestSupport/ScopedLibrary.h"
#include "Toolkits/Framework/Core/CompositeToolkit.h"
#include "Toolkits/Framework/Core/DictionaryToolkit.h"
#include "Toolkits/Framework/Core/ServiceToolkit.h"
#include "Toolkits/Framework/Core/ToolkitErrors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace
{
// The test copy of the library, loaded once for the whole program: its dictionary lives as long
// as the library, so every test uses names of its own and removes them again.
CmScopedLibrary& Library()
{
    // A function-local static is built on first use, and the language makes that safe when several
    // test threads arrive at once.
    static CmScopedLibrary library(QM_TEST_LIBRARY_PATH);
    return library;
}

std::string Kln(const std::string& config)
{
    return "<toolkit type=\"generic\"><provider>kln</provider>" + config + "</toolkit>";
}

std::string LookupOf(const std::string& name)
{
    return Kln("<config><lookup name=\"" + name + "\"/></config>");
}

std::string Probe(const std::string& config = "")
{
    return "<toolkit type=\"generic\"><provider>probe</provider><config>" + config + "</config></toolkit>";
}

// A toolkit of the library, given back through its DeleteInstance.
struct SmDeleter
{
    // The toolkit goes back to the library that created it instead of being deleted by the test
    // program. unique_ptr skips this call for null, so a failed Create needs no special care.
    void operator()(NmToolkit::ImToolkit* toolkit) const { Library().destroy(toolkit); }
};
using Toolkit = std::unique_ptr<NmToolkit::ImToolkit, SmDeleter>;

Toolkit Create(const std::string& configuration)
{
    return Toolkit(Library().create(configuration.c_str()));
}

NmToolkit::ImDictionaryToolkit& AsDictionary(const Toolkit& toolkit)
{
    return dynamic_cast<NmToolkit::ImDictionaryToolkit&>(*toolkit);
}

// What the toolkit behind a reference answers: probes answer with their configuration.
std::string Ask(NmToolkit::ImToolkit* toolkit, const std::string& request)
{
    std::string response;
    dynamic_cast<NmToolkit::ImServiceToolkit&>(*toolkit).ProcessRequest(request, response);
    return response;
}

NmToolkit::ImToolkit* Component(const Toolkit& reference)
{
    return dynamic_cast<NmToolkit::ImCompositeToolkit&>(*reference).GetToolkit();
}

// Turns the outcome of a call into text, so that one EXPECT_EQ checks both the error type and its
// message. A call that succeeds or throws a different standard exception yields a text that shows
// up in the failure output.
template <class Error> std::string MessageOf(const std::function<void()>& call)
{
    try
    {
        call();
    }
    catch (const Error& error)
    {
        return error.GetMessage();
    }
    catch (const std::exception& error)
    {
        return std::string("another error: ") + error.what();
    }
    return "no error";
}

class KLNGenericToolkit : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Library().IsLoaded()) << Library().GetError(); }

    // An empty config holds no lookup, so this is the dictionary toolkit itself and not a
    // reference to a registered one.
    Toolkit m_dictionary = Create(Kln("<config/>"));
};
} // namespace

TEST_F(KLNGenericToolkit, RegistersRefusesAndRemovesAsTheConfigurationsSay)
{
    NmToolkit::ImDictionaryToolkit& dictionary = AsDictionary(m_dictionary);
    // Without a config element there is nothing to make.
    EXPECT_EQ(nullptr, Create(Kln("")));

    dictionary.Add("camera", Probe("<id>upper</id>"));
    dictionary.Add("Camera", Probe("<id>capital</id>")); // another entry: names keep their case
    EXPECT_EQ("Argument 'name' has invalid value 'camera' specified!",
              MessageOf<NmToolkit::CmInvalidArgumentError<1>>([&] { dictionary.Add("camera", Probe()); }));

    Toolkit first = Create(LookupOf("camera"));
    Toolkit second = Create(LookupOf("camera"));
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    // Equal pointers show that both lookups reached the one registered toolkit and that neither
    // made a copy.
    EXPECT_EQ(Component(first), Component(second));
    EXPECT_NE(std::string::npos, Ask(Component(first), "configuration").find("<id>upper</id>"));
    // The temporary reference lives until the end of this statement and then lowers the count, so
    // the later removal of "Camera" is not refused.
    EXPECT_NE(std::string::npos, Ask(Component(Create(LookupOf("Camera"))), "configuration").find("capital"));

    // Removal waits for the last reference.
    const auto remove = [&] { dictionary.Remove("camera"); };
    EXPECT_EQ("Operation 'Remove' could not be performed!", MessageOf<NmToolkit::CmInvalidOperationError<0>>(remove));
    // The two lookups raised the count to 2. This drops it to 1, which still blocks removal;
    // resetting the second one brings it to 0.
    first.reset();
    EXPECT_EQ("Operation 'Remove' could not be performed!", MessageOf<NmToolkit::CmInvalidOperationError<0>>(remove));
    second.reset();
    dictionary.Remove("camera");
    EXPECT_EQ("Argument 'name' has invalid value 'camera' specified!",
              MessageOf<NmToolkit::CmInvalidArgumentError<1>>(remove));
    EXPECT_EQ(nullptr, Create(LookupOf("camera")));
    dictionary.Remove("Camera");

    // Lookups that name nothing registered, or say more than one name, make nothing.
    dictionary.Add("gate", Probe());
    // In order: a lookup with a sibling, two lookups, a lookup without a name, a name in the wrong
    // case, and a config element that is not closed. The first four parse and fail the checks in
    // Lookup; the last fails in the parser.
    for (const char* config :
         {"<config><lookup name=\"gate\"/><other/></config>",
          "<config><lookup name=\"gate\"/><lookup name=\"gate\"/></config>", "<config><lookup/></config>",
          "<config><lookup name=\"GATE\"/></config>", "<config><lookup name=\"gate\">"})
    {
        EXPECT_EQ(nullptr, Create(Kln(config))) << config;
        // The dictionary toolkit itself reports them as configuration errors without detail.
        NmToolkit::CmKLNGenericToolkit direct(Kln(config));
        try
        {
            delete direct.Lookup();
            ADD_FAILURE() << "looked up " << config;
        }
        catch (const NmToolkit::CmConfigurationError<0>& error)
        {
            EXPECT_EQ("", error.GetDetail()) << config;
        }
    }
    EXPECT_THROW(NmToolkit::CmKLNGenericToolkit(Kln("")).Lookup(), NmToolkit::CmConfigurationError<0>);
    EXPECT_THROW(NmToolkit::CmKLNGenericToolkit("<toolkit").Lookup(), NmToolkit::CmConfigurationError<0>);
    // Without a lookup element Lookup returns null before it looks at the other children, so a
    // foreign element alone is no error here.
    EXPECT_EQ(nullptr, NmToolkit::CmKLNGenericToolkit(Kln("<config><other/></config>")).Lookup());
    dictionary.Remove("gate");
}

TEST_F(KLNGenericToolkit, AFailedAddLeavesTheNameFree)
{
    NmToolkit::ImDictionaryToolkit& dictionary = AsDictionary(m_dictionary);
    // A toolkit error, a primitive error (CreateInstance makes it a missing toolkit), an
    // allocation failure and a foreign exception out of the toolkit's constructor.
    for (const std::string kind : {"toolkit", "primitive", "memory", "other"})
    {
        EXPECT_ANY_THROW(dictionary.Add("failing", Probe("<fail>" + kind + "</fail>"))) << kind;
        // Lookup refuses a missing entry and a reserved one alike, so this cannot tell whether the
        // name was freed. The Remove that follows can: a reserved entry would give
        // CmInvalidOperationError, a missing one gives CmInvalidArgumentError.
        EXPECT_EQ(nullptr, Create(LookupOf("failing"))) << kind;
        EXPECT_EQ("Argument 'name' has invalid value 'failing' specified!",
                  MessageOf<NmToolkit::CmInvalidArgumentError<1>>([&] { dictionary.Remove("failing"); }))
            << kind;
    }
    dictionary.Add("failing", Probe());
    EXPECT_NE(nullptr, Create(LookupOf("failing")));
    dictionary.Remove("failing");
}

TEST_F(KLNGenericToolkit, SharesOneToolkitAmongThreads)
{
    NmToolkit::ImDictionaryToolkit& dictionary = AsDictionary(m_dictionary);
    dictionary.Add("shared", Probe());
    Toolkit references[2];
    std::thread threads[2];
    // Each thread writes its own array slot, so the slots need no lock, and they are read after
    // both joins. The index is captured by value because the loop goes on changing it.
    for (int k = 0; k < 2; ++k)
        threads[k] = std::thread([&references, k] { references[k] = Create(LookupOf("shared")); });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_NE(nullptr, references[0]);
    ASSERT_NE(nullptr, references[1]);
    EXPECT_EQ(Component(references[0]), Component(references[1]));
    // Two references exist at this point, yet one probe is alive.
    EXPECT_EQ("1", Ask(Component(references[0]), "live")); // the one registered probe
    references[0].reset();
    references[1].reset();
    dictionary.Remove("shared");
    const Toolkit service = Create(Probe());
    // The new probe counts itself, so an answer of 1 means that Remove deleted the shared one.
    EXPECT_EQ("1", Ask(service.get(), "live"));
}

TEST_F(KLNGenericToolkit, KeepsOtherNamesUsableWhileAnAddIsSlow)
{
    NmToolkit::ImDictionaryToolkit& dictionary = AsDictionary(m_dictionary);
    dictionary.Add("quick", Probe());
    // This probe is never registered; it serves to control the clock that the slow creation sleeps
    // on.
    const Toolkit clock = Create(Probe());
    Ask(clock.get(), "clock install 1700000000000");

    std::thread slow([&dictionary] { dictionary.Add("slow", Probe("<sleep>5000</sleep>")); });
    // The checks below mean something only once the other thread is inside the toolkit's creation,
    // with the name reserved and the lock released. A waiter on the clock shows that it has got
    // there.
    EXPECT_EQ("true", Ask(clock.get(), "clock waiters 1"));
    // The name is reserved: neither looked up nor removed while its toolkit is made.
    EXPECT_EQ(nullptr, Create(LookupOf("slow")));
    // The reserved entry exists but has no toolkit, so Remove reports a refused operation and not
    // an unknown name. Add tests just for the name's presence and therefore reports it as taken.
    EXPECT_EQ("Operation 'Remove' could not be performed!",
              MessageOf<NmToolkit::CmInvalidOperationError<0>>([&] { dictionary.Remove("slow"); }));
    EXPECT_EQ("Argument 'name' has invalid value 'slow' specified!",
              MessageOf<NmToolkit::CmInvalidArgumentError<1>>([&] { dictionary.Add("slow", Probe()); }));
    {
        Toolkit quick = Create(LookupOf("quick"));
        ASSERT_NE(nullptr, quick);
        // Asking again after the lookup of "quick" proves that the slow Add was still waiting, so
        // the lookup did not simply run after it.
        EXPECT_EQ("true", Ask(Component(quick), "clock waiters 1"));
    }
    // Advancing by the same 5000 that the probe sleeps lets its creation finish. The join must
    // follow, since without the advance the thread would stay in the sleep.
    Ask(clock.get(), "clock advance 5000");
    slow.join();
    EXPECT_NE(nullptr, Create(LookupOf("slow")));
    Ask(clock.get(), "clock remove");
    dictionary.Remove("slow");
    dictionary.Remove("quick");
}

TEST_F(KLNGenericToolkit, SurvivesThreadsAddingLookingUpAndRemoving)
{
    const std::vector<std::string> names = {"n0", "n1", "n2", "n3", "n4"};
    std::atomic<int> unexpected{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Seeding with the thread's index gives every thread its own sequence of random
                // numbers, the same in each run; just the interleaving differs.
                std::mt19937 random(static_cast<unsigned>(t));
                // Each thread uses a dictionary toolkit of its own, yet all of them work on the
                // same entries, because the dictionary is shared by the process.
                const Toolkit own = Create(Kln("<config/>"));
                NmToolkit::ImDictionaryToolkit& dictionary = AsDictionary(own);
                // Held references keep counts above zero across iterations, so some removals meet
                // an entry in use. Declared after the thread's dictionary toolkit, the vector is
                // destroyed before it, and all references are gone once the threads are joined.
                std::vector<Toolkit> held;
                for (int i = 0; i < 60; ++i)
                {
                    const std::string& name = names[random() % names.size()];
                    try
                    {
                        switch (random() % 4)
                        {
                        case 0: dictionary.Add(name, Probe()); break;
                        case 1: dictionary.Remove(name); break;
                        case 2:
                            // A null result is expected here: the name may be absent or still
                            // reserved by another thread's Add.
                            if (Toolkit reference = Create(LookupOf(name)))
                            {
                                // Lookup makes references to filled entries alone, so a null
                                // component would mean that a reserved entry had been handed out.
                                if (Component(reference) == nullptr)
                                    ++unexpected;
                                held.push_back(std::move(reference));
                            }
                            break;
                        default:
                            if (!held.empty())
                                held.erase(held.begin());
                            break;
                        }
                    }
                    catch (const NmToolkit::CmInvalidArgumentError<1>&)
                    {
                    }
                    catch (const NmToolkit::CmInvalidOperationError<0>&)
                    {
                    }
                    catch (...)
                    {
                        // Taken names, unknown names and refused removals are normal outcomes of
                        // the race and are swallowed above; anything else counts as a failure.
                        ++unexpected;
                    }
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, unexpected.load());
    // With every reference gone, each name that is still registered can be removed.
    NmToolkit::ImDictionaryToolkit& dictionary = AsDictionary(m_dictionary);
    for (const std::string& name : names)
    {
        try
        {
            // An unknown name is fine, as the threads may have removed it last. A count left too
            // high would raise CmInvalidOperationError, which is not caught here and fails the
            // test.
            dictionary.Remove(name);
        }
        catch (const NmToolkit::CmInvalidArgumentError<1>&)
        {
        }
    }
    const Toolkit service = Create(Probe());
    EXPECT_EQ("1", Ask(service.get(), "live"));
}

// Run in a child process by the test below: registers a probe and unloads the library, leaving
// the dictionary to delete the probe.
TEST(KLNGenericToolkitChild, DISABLED_RegistersAProbeAndUnloads)
{
    // A local library object, unlike the shared static one, is unloaded at the end of this test
    // body, which is what triggers the dictionary's destructor.
    CmScopedLibrary library(QM_TEST_LIBRARY_PATH);
    ASSERT_TRUE(library.IsLoaded()) << library.GetError();
    NmToolkit::ImToolkit* dictionary = library.create(Kln("<config/>").c_str());
    dynamic_cast<NmToolkit::ImDictionaryToolkit&>(*dictionary).Add("left", Probe("<farewell>probe deleted</farewell>"));
    // This deletes the dictionary toolkit but leaves its entries alone, so "left" is still
    // registered when the library goes. It must happen before the unload, while the toolkit's code
    // is still there.
    library.destroy(dictionary);
}

TEST(KLNGenericToolkitUnload, DeletesTheToolkitsStillRegistered)
{
    char self[4096] = {};
    // readlink adds no terminating zero; reading one byte less than the zeroed buffer holds keeps
    // the path terminated.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    // The DISABLED_ prefix keeps the child test out of normal runs, so the flag is needed besides
    // the filter that selects it.
    NmTestSupport::CmChildProcess child({self, "--gtest_also_run_disabled_tests",
                                         "--gtest_filter=KLNGenericToolkitChild.DISABLED_RegistersAProbeAndUnloads"});
    child.CloseInput();
    const std::string output = child.ReadToEnd(60'000);
    EXPECT_EQ(0, child.Wait(60'000)) << output;
    // The farewell was part of the probe's configuration, so finding it in the output shows that
    // the probe was deleted during the unload.
    EXPECT_NE(std::string::npos, output.find("probe deleted")) << output;
    EXPECT_EQ(std::string::npos, output.find("LeakSanitizer")) << output;
}
