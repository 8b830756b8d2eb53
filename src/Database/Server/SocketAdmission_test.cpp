/*
 * Plays scripted sequences of arrivals, authentications and departures against a CmSocketAdmission
 * and checks which connections each step closes. The test body is one loop over a table: each case
 * builds a fresh admission from its two limits, runs its steps in order, then compares the final
 * counts. Connections record their own closing by appending their letter to a string shared by the
 * whole case. That string is compared after each step, so a closing that comes too early or too
 * late fails at that step.
 */
#include "Database/Server/SocketAdmission.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace NmDatabase;

namespace
{
class CmConnection : public CmSocketAdmission::ImAdmitted
{
public:
    CmConnection(char name, std::string& evicted)
        : m_name(name)
        , m_evicted(&evicted)
    {
    }
    void Evict() override { m_evicted->push_back(m_name); }

private:
    char m_name;
    std::string* m_evicted;
};

// One step: 'a' admits, '+' authenticates, '-' loses authentication, 'l' leaves; then what the
// step closed and, for an admission, whether it was refused.
struct SmStep
{
    char operation;
    char connection;
    std::string evicted;
    bool refused = false;
};

struct SmCase
{
    const char* name;
    uint32_t maximum;
    uint32_t unauthenticated;
    std::vector<SmStep> steps;
    uint32_t held;
    uint32_t waiting;
};

// In the first case A, B and C fill the 3 waiting places, so D closes A. D then authenticates and
// frees a place, which E takes, and F closes B. That leaves C, D, E and F held, with C, E and F
// waiting.
const std::vector<SmCase> Cases = {
    {"the unauthenticated limit closes the oldest waiting",
     6,
     3,
     {{'a', 'A', ""}, {'a', 'B', ""}, {'a', 'C', ""}, {'a', 'D', "A"}, {'+', 'D', ""}, {'a', 'E', ""}, {'a', 'F', "B"}},
     4,
     3},
    {"a full server closes the oldest waiting, then refuses",
     3,
     3,
     {{'a', 'A', ""},
      {'+', 'A', ""},
      {'a', 'B', ""},
      {'a', 'C', ""},
      {'a', 'D', "B"},
      {'+', 'C', ""},
      {'+', 'D', ""},
      {'a', 'E', "", true}},
     3,
     0},
    {"one that leaves makes room; a closed one's leaving is ignored",
     2,
     2,
     {{'a', 'A', ""}, {'a', 'B', ""}, {'a', 'C', "A"}, {'l', 'A', ""}, {'l', 'B', ""}, {'a', 'D', ""}},
     2,
     2},
    {"a connection that loses authentication waits again as the newest",
     4,
     2,
     {{'a', 'A', ""}, {'+', 'A', ""}, {'a', 'B', ""}, {'-', 'A', ""}, {'a', 'C', "B"}, {'a', 'D', "A"}},
     2,
     2},
    {"a connection limit of 0 refuses every connection", 0, 4, {{'a', 'A', "", true}}, 0, 0},
    {"an unauthenticated limit of 0 lets the newest wait",
     3,
     0,
     {{'a', 'A', ""}, {'a', 'B', "A"}, {'+', 'B', ""}, {'a', 'C', ""}},
     2,
     1},
};
} // namespace

TEST(SocketAdmission, LimitsCloseTheOldestUnauthenticated)
{
    for (const SmCase& test : Cases)
    {
        SCOPED_TRACE(test.name);
        SmSocketWorkerLimits limits;
        limits.m_maximumConnections = test.maximum;
        limits.m_maximumUnauthenticatedConnections = test.unauthenticated;
        CmSocketAdmission admission(limits);
        std::string evicted;
        std::map<char, CmConnection> connections;
        for (const SmStep& step : test.steps)
        {
            SCOPED_TRACE(std::string(1, step.operation) + step.connection);
            // The first step naming a letter creates its connection and later steps find the same
            // object. The admission knows connections by address, and map nodes do not move when
            // others are added.
            CmConnection& connection = connections.try_emplace(step.connection, step.connection, evicted).first->second;
            // Cleared before each step, so the comparison below sees what this step closed and not
            // a running total.
            evicted.clear();
            switch (step.operation)
            {
            case 'a': EXPECT_EQ(!step.refused, admission.Admit(connection)); break;
            case '+':
            case '-': admission.SetAuthenticated(connection, step.operation == '+'); break;
            default: admission.Leave(connection);
            }
            EXPECT_EQ(step.evicted, evicted);
        }
        EXPECT_EQ(test.held, admission.GetHeld());
        EXPECT_EQ(test.waiting, admission.GetUnauthenticated());
    }
}
