/*
 * Interrupts a workload on a password database at each crash point the harness provides and checks
 * what is left on disk. The fixture's AtEveryCrash builds the database inside the run, performs
 * the workload and then acknowledges it, and the check is told whether that acknowledgement was
 * reached. ReadBack looks at the file through plain queries instead of the class under test.
 * Create and ReplacePasswords are held to all-or-nothing contents in this way.
 */
#include "Database/Security/PasswordDatabase.h"

#include "Database/Security/SecurityTestSupport.h"
#include "Platform/FileSystem/FileFaults.h"
#include "TestSupport/CrashRun.h"
#include "TestSupport/TempDirectory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace NmDatabase;
using NmDatabase::NmSecurityTest::row_t;

namespace
{
class PasswordDatabaseCrashTest : public ::testing::Test
{
protected:
    // What a crash left behind; the defaults describe a file that does not exist.
    struct SmCopy
    {
        bool exists = false;
        std::string integrity;
        // Rows have three columns and the middle one is not needed here, so the queries select a
        // constant 0 that Rows matches.
        std::vector<row_t> passwords;
        std::vector<row_t> properties;
    };

    // Both queries are sorted, so the results can be compared with fixed lists. The results come
    // in the order of the queries: passwords, then properties.
    SmCopy ReadBack() const
    {
        const auto view = NmDatabase::NmSecurityTest::ReadWithEngine(
            m_root + "/storage.passwords.sqlite3", {"SELECT selector, 0, password FROM Passwords ORDER BY selector",
                                                    "SELECT Name, 0, Value FROM Properties ORDER BY Name"});
        // Returns before the results are indexed, since there is nothing to index without a file.
        if (!view.exists)
            return {};
        return {true, view.integrity, view.results[0], view.results[1]};
    }

    // `prepare` sets up the starting state, `workload` is the part that gets interrupted, and
    // `check` judges the files afterwards.
    void AtEveryCrash(const NmTestSupport::CmCrashRun::prepare_t& prepare,
                      const std::function<void(PasswordDatabase&)>& workload,
                      const std::function<void(bool returned)>& check)
    {
        NmTestSupport::CmCrashRun run(m_root, prepare,
                                      [&](NmTestSupport::CmCrashRun& self)
                                      {
                                          PasswordDatabase database(m_root, "storage", {});
                                          workload(database);
                                          // Reached only once the workload has returned; from then
                                          // on the check demands the finished result and no longer
                                          // accepts the earlier state.
                                          self.Acknowledge("returned");
                                      });
        NmTestSupport::AtEveryCrash(run, check);
    }

    // The two sets share selectors 0 and 1 with different texts, and the new one adds 2. A mixture
    // such as A0 with B1 therefore equals neither set.
    const IPasswordDatabase::passwords_t m_old{{"0", "A0"}, {"1", "A1"}};
    const IPasswordDatabase::passwords_t m_new{{"0", "B0"}, {"1", "B1"}, {"2", "B2"}};
    NmPlatform::CmFileFaultScope m_faults;
    NmTestSupport::CmTempDirectory m_temp;
    std::string m_root = m_temp / "secure";
};

// Follows the order of the map, which is by text, while ReadBack sorts by number. The two agree
// for the single-digit keys used here; "10" would come before "2".
std::vector<row_t> Rows(const IPasswordDatabase::passwords_t& passwords)
{
    std::vector<row_t> rows;
    for (const auto& [selector, text] : passwords)
        rows.emplace_back(selector, 0, text);
    return rows;
}

TEST_F(PasswordDatabaseCrashTest, ACreatedCopyIsWholeOrNotTiedToItsStorage)
{
    // Nothing is prepared, because creation has to start without a file.
    AtEveryCrash([](const std::string&) {}, [&](PasswordDatabase& database) { database.Create("bank", true, m_old); },
                 [&](bool returned)
                 {
                     const SmCopy copy = ReadBack();
                     // A crash before the file appears is acceptable, so integrity is checked only
                     // when there is a file.
                     if (copy.exists)
                     {
                         EXPECT_EQ("ok", copy.integrity);
                     }
                     // The expected properties are listed by name, as ReadBack sorts them.
                     const bool whole = copy.passwords == Rows(m_old) &&
                                        copy.properties == std::vector<row_t>{{"passwordssynchronized", 0, "1"},
                                                                              {"schemaversion", 0, "1"},
                                                                              {"storageid", 0, "bank"},
                                                                              {"storagepath", 0, m_root}};
                     // Anything less holds no property at all: no storage id, no mark of being in step.
                     EXPECT_TRUE(whole || (copy.passwords.empty() && copy.properties.empty()));
                     // After Create has returned, a missing or empty copy is no longer acceptable.
                     if (returned)
                     {
                         EXPECT_TRUE(whole);
                     }
                 });
}

TEST_F(PasswordDatabaseCrashTest, ReplacedPasswordsAreAllOldOrAllNew)
{
    // The complete old copy exists before the workload starts, so the check needs no case for a
    // missing file.
    AtEveryCrash([&](const std::string& root) { PasswordDatabase(root, "storage", {}).Create("bank", true, m_old); },
                 [&](PasswordDatabase& database) { database.ReplacePasswords(m_new); },
                 [&](bool returned)
                 {
                     const SmCopy copy = ReadBack();
                     EXPECT_EQ("ok", copy.integrity);
                     EXPECT_TRUE(copy.passwords == Rows(m_old) || copy.passwords == Rows(m_new));
                     if (returned)
                     {
                         EXPECT_EQ(Rows(m_new), copy.passwords);
                     }
                     // Replacing passwords must leave the properties alone, and the class itself
                     // must still be able to open the file after the crash.
                     EXPECT_EQ("bank", PasswordDatabase(m_root, "storage", {}).Load().storageId);
                 });
}
} // namespace
