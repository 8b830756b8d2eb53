/*
 * Stresses certificate replacement against concurrent signing on one shared SmDatabaseWorld.
 * Even-numbered threads apply certificates, while odd-numbered threads each create, sign, write
 * and close their own tables. The main thread joins them all and then checks the failure count and
 * the number of tables in the two banks.
 */
#include "Database/Engine/DatabaseTestSupport.h"

#include "Database/Security/ECDSACertificate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace NmDatabase::NmEngineTest
{
namespace
{
std::string CertificateXml(const std::string& identity)
{
    Signatures::ECDSACertificate certificate;
    certificate.Generate(identity);
    std::string xml;
    certificate.GetPrivateKeyXML(xml, true);
    return xml;
}

// The certificate is replaced from four threads while four others make signing tables and
// write to them: every table is made with a whole certificate and signs with it after it was
// replaced.
TEST(DatabaseCertificate, ReplacedWhileTablesAreMadeAndSign)
{
    SmDatabaseWorld world;
    const std::vector<std::string> certificates = {CertificateXml("first"), CertificateXml("second")};
    constexpr int Threads = 8;
    constexpr int Rounds = 6;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t)
        threads.emplace_back(
            [&, t]
            {
                // An exception leaving a thread function would end the whole process, so a CmError
                // is recorded as a test failure here; it also ends that thread's remaining rounds.
                try
                {
                    for (int round = 0; round < Rounds; ++round)
                    {
                        if (t % 2 == 0)
                        {
                            // Threads 0 and 4 start with certificate 0 and threads 2 and 6 with
                            // certificate 1, and each switches to the other every round.
                            world.facade->ApplyCertificate(certificates[(t / 2 + round) % 2]);
                            continue;
                        }
                        // Thread and round both go into the name, as in "cam3-2", so no two
                        // creations collide.
                        const std::string name = "cam" + std::to_string(t) + "-" + std::to_string(round);
                        const table_ptr_t table = world.Create(name, t % 4 == 1 ? world.first : world.second);
                        world.facade->SignTable(name, true);
                        world.Write(*table,
                                    {static_cast<uint64_t>(round) * 100, static_cast<uint64_t>(round) * 100 + 50});
                        world.facade->CloseTable(table);
                    }
                }
                catch (const NmError::CmError& error)
                {
                    ADD_FAILURE() << error.GetDescription();
                    ++failures;
                }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(0, failures.load());
    // Four creating threads times 6 rounds give 24 tables: threads 1 and 5 put 12 in the first
    // bank, threads 3 and 7 put 12 in the second.
    EXPECT_EQ(Threads / 2 * Rounds,
              static_cast<int>(world.facade->ListTableNames(NmFile::CmDirectory(world.first), false).size() +
                               world.facade->ListTableNames(NmFile::CmDirectory(world.second), false).size()));
}
} // namespace
} // namespace NmDatabase::NmEngineTest
