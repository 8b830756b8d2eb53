/*
 * Tests the merging context and the cursor context beneath it against a scripted server held in
 * memory. A context looks a table up in the server, the table hands out cursors with running tags,
 * and the tests read those tags to see which cursor a call reached. A recording factory stands in
 * for the merge cursor, except in the test of the program's own factory. Most checks come after
 * the tested object's scope has ended, when the counts of open cursors and tables must be back at
 * zero.
 */
#include "Database/Client/ClientTable.h"
#include "Database/Client/MergeTableReadCursorContext.h"

#include "Primitives/Common/Error.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/StringUtils.h"

#include <gtest/gtest.h>

#include <list>
#include <map>
#include <stdexcept>

using namespace NmDatabase;

namespace
{
// A cursor that answers with its own tag, so a test sees which cursor a call reached.
class CmTaggedCursor : public ImClientTableReadCursor
{
public:
    explicit CmTaggedCursor(uint32_t tag)
        : m_tag(tag)
    {
    }

    NmTimeStamp::CmTimeStamp GetCurrentTimeStamp() override { return NmTimeStamp::CmTimeStamp(m_tag); }
    uint32_t GetColumnId(const NmCommon::cistring_t&) override { return m_tag; }
    // The moves succeed only when the column id equals the tag, so a call that lands on another
    // cursor, or arrives with a changed id, returns false.
    bool MoveFirst(uint32_t columnId) override { return columnId == m_tag; }
    bool MoveLast(uint32_t columnId) override { return columnId == m_tag; }
    bool MovePrevious(uint32_t columnId) override { return columnId == m_tag; }
    bool MoveNext(uint32_t columnId) override { return columnId == m_tag; }
    bool MoveTo(uint32_t columnId, const NmTimeStamp::CmTimeStamp&, uint32_t mode) override
    {
        // Requiring mode 4 as well shows that the last argument is passed on: with the right tag,
        // mode 4 gives true and mode 3 false.
        return columnId == m_tag && mode == 4;
    }
    NmTimeStamp::CmTimeSlice GetTimeSlice(uint32_t) override { return {}; }
    uint64_t GetNumberOfSubRecords(uint32_t) override { return m_tag; }
    void GetRecords(const std::vector<uint32_t>&, std::vector<SmRecordRequest>&) override {}
    uint32_t GetColumnType(uint32_t) override { return m_tag; }
    void GetColumnNamesOfType(uint32_t, std::list<std::string>& names) override
    {
        names.push_back(std::to_string(m_tag));
    }

    uint32_t m_tag;
};

// A table of the scripted server: it counts the cursors it has open and can refuse new ones.
class CmCountingTable : public ImClientTable
{
public:
    uint32_t GetColumnType(const NmCommon::cistring_t&) override { return 0; }
    std::set<SmExtendedColumnTimeRange> GetColumnTimeRangesExt(const NmCommon::cistring_t&) override { return {}; }
    std::list<SmColumnTimeRange> GetTableTimeRangesOfCommittedRecords(const NmTimeStamp::CmTimeSlice&) override
    {
        return {};
    }
    // A refusal throws before anything is counted, so it leaves the table as it was. Tags are
    // incremented before use: the first cursor of a server gets 1, the next 2, whichever table
    // opens it.
    ImClientTableReadCursor* OpenTableReadCursor(bool) override
    {
        if (m_refuseCursors)
            throw NmError::CmError(QM_LOCATION, "cursor refused");
        m_cursors.emplace_back(++*m_nextTag);
        return &m_cursors.back();
    }
    // Matches by address, so a pointer that is not in the list removes nothing. The cursor is
    // removed before the scripted throw, so a failing close still leaves it closed.
    void CloseTableReadCursor(ImClientTableReadCursor* cursor) override
    {
        m_cursors.remove_if([cursor](const CmTaggedCursor& own) { return &own == cursor; });
        if (m_throwOnClose)
            throw std::runtime_error("close failed");
    }
    std::list<std::string> ListColumnNames() override { return {}; }

    // A list keeps its elements in place, so the pointers handed out stay valid while other
    // cursors are added or removed.
    std::list<CmTaggedCursor> m_cursors;
    uint32_t* m_nextTag = nullptr;
    bool m_refuseCursors = false;
    bool m_throwOnClose = false;
};

// The server side of the context: the tables it knows by their exact names and what is open.
struct SmScriptedServer
{
    // Map nodes do not move, so the addresses of these tables can serve as keys in m_openTables
    // and as the pointers that contexts hold.
    std::map<std::string, CmCountingTable> m_tables;
    // Opens minus closes per table; a closed table keeps its entry with 0.
    std::map<CmCountingTable*, int> m_openTables;
    int m_tablesOpened = 0;
    // Shared by all tables through m_nextTag, so no two cursors of one server have the same tag.
    // The tables point into this object, which therefore has to stay where it was built.
    uint32_t m_nextTag = 0;

    explicit SmScriptedServer(std::initializer_list<std::string> names)
    {
        for (const std::string& name : names)
            m_tables[name].m_nextTag = &m_nextTag;
    }

    size_t OpenCursors() const
    {
        size_t count = 0;
        for (const auto& [name, table] : m_tables)
            count += table.m_cursors.size();
        return count;
    }

    size_t OpenTables() const
    {
        size_t count = 0;
        // One close too many leaves -1, which turns into a huge size_t, so a check for 0 catches
        // it unless another table's open count cancels it.
        for (const auto& [table, opens] : m_openTables)
            count += static_cast<size_t>(opens);
        return count;
    }
};

// Supplies only the opening and closing of tables; sharing a table between cursors and closing it
// after the last one is the base template's work, and that is what the tests exercise.
class CmScriptedContext : public CmTableReadCursorContextBaseTemplate<ImClientTable, ImClientTableReadCursor>
{
public:
    explicit CmScriptedContext(SmScriptedServer& server)
        : m_server(server)
    {
    }
    // Called here and not left to the base destructor, because by then the override of CloseTable
    // in this class could no longer be reached.
    ~CmScriptedContext() override { CloseAll(); }

protected:
    ImClientTable* OpenTable(const std::string& tableName) override
    {
        // The lookup uses the lower-case name, so the server's tables must be named in lower case.
        // The error message keeps the caller's spelling.
        std::string lower = tableName;
        NmCommon::MakeLower(lower);
        const auto found = m_server.m_tables.find(lower);
        if (found == m_server.m_tables.end())
            throw NmError::CmError(QM_LOCATION, "no table " + tableName);
        // Reached only for a known table, so a failed lookup changes neither count. m_openTables
        // falls again on closing, while m_tablesOpened only grows and so reveals a reopening.
        ++m_server.m_openTables[&found->second];
        ++m_server.m_tablesOpened;
        return &found->second;
    }
    void CloseTable(ImClientTable* table) noexcept override
    {
        auto* own = static_cast<CmCountingTable*>(table);
        // Closing a table closes what it still holds, as the client table does.
        own->m_cursors.clear();
        --m_server.m_openTables[own];
    }

private:
    SmScriptedServer& m_server;
};

// Hands the cursors it was given to a tagged merge cursor and keeps them for the test.
class CmRecordingFactory : public ImMergeTableReadCursorFactory
{
public:
    // Counts its living instances in the factory's m_alive, so the factory must outlive it. Its
    // column id of 999 is far from the small tags the tests' cursors get, which tells a merged
    // answer from a table's.
    class CmMerged : public NmInterface::ImDeletableTableReadCursor
    {
    public:
        explicit CmMerged(int& alive)
            : m_alive(alive)
        {
            ++m_alive;
        }
        ~CmMerged() override { --m_alive; }
        NmTimeStamp::CmTimeStamp GetCurrentTimeStamp() override { return {}; }
        uint32_t GetColumnId(const NmCommon::cistring_t&) override { return 999; }
        bool MoveFirst(uint32_t) override { return true; }
        bool MoveLast(uint32_t) override { return true; }
        bool MovePrevious(uint32_t) override { return true; }
        bool MoveNext(uint32_t) override { return true; }
        bool MoveTo(uint32_t, const NmTimeStamp::CmTimeStamp&, uint32_t) override { return true; }
        NmTimeStamp::CmTimeSlice GetTimeSlice(uint32_t) override { return {}; }
        uint64_t GetNumberOfSubRecords(uint32_t) override { return 0; }
        void GetRecords(const std::vector<uint32_t>&, std::vector<SmRecordRequest>&) override {}
        uint32_t GetColumnType(uint32_t) override { return 0; }
        void GetColumnNamesOfType(uint32_t, std::list<std::string>&) override {}

    private:
        int& m_alive;
    };

    std::unique_ptr<NmInterface::ImDeletableTableReadCursor> Create(
        const std::vector<NmInterface::ImTableReadCursor*>& cursors) override
    {
        // Recorded before the refusal, so the cursors offered can be seen even when Create throws.
        m_given = cursors;
        if (m_refuse)
            throw std::logic_error("refused");
        return std::make_unique<CmMerged>(m_alive);
    }

    std::vector<NmInterface::ImTableReadCursor*> m_given;
    int m_alive = 0;
    bool m_refuse = false;
};

// The cast to a reference throws std::bad_cast if the client cursor is of another class, so a
// wrong cursor fails the test and yields no made-up tag.
uint32_t Tag(NmInterface::ImTableReadCursor* cursor)
{
    return dynamic_cast<CmTaggedCursor&>(*dynamic_cast<ImClientTableReadCursor*>(cursor)).m_tag;
}

TEST(MergeTableReadCursorContext, OneTableIsReadStraightThroughItsCursor)
{
    SmScriptedServer server{"cam"};
    CmRecordingFactory factory;
    {
        // The inner scope destroys the context before the final counts are read. "Cam" must find
        // the table stored as "cam".
        CmMergeTableReadCursorContext merged(std::make_unique<CmScriptedContext>(server), {"Cam"}, false, factory);
        // With one table the factory is never asked, so it was given no cursors.
        EXPECT_TRUE(factory.m_given.empty());
        const uint32_t tag = server.m_tables["cam"].m_cursors.front().m_tag;
        EXPECT_EQ(merged.GetColumnId("media"), tag);
        EXPECT_TRUE(merged.MoveTo(tag, NmTimeStamp::CmTimeStamp(5), 4));
        EXPECT_FALSE(merged.MoveTo(tag, NmTimeStamp::CmTimeStamp(5), 3));
        EXPECT_EQ(merged.GetNumberOfSubRecords(0), tag);
        std::list<std::string> names;
        merged.GetColumnNamesOfType(1, names);
        EXPECT_EQ(names, std::list<std::string>{std::to_string(tag)});
        EXPECT_EQ(server.OpenCursors(), 1u);
    }
    EXPECT_EQ(server.OpenCursors(), 0u);
    EXPECT_EQ(server.OpenTables(), 0u);
}

TEST(MergeTableReadCursorContext, TwoTablesGoThroughTheMergeCursorAndCloseWithIt)
{
    SmScriptedServer server{"cam", "cam_b"};
    CmRecordingFactory factory;
    {
        CmMergeTableReadCursorContext merged(std::make_unique<CmScriptedContext>(server), {"cam", "CAM_B"}, true,
                                             factory);
        ASSERT_EQ(factory.m_given.size(), 2u);
        // The factory must receive the cursors in the order of the names, since the merge prefers
        // the first table.
        EXPECT_EQ(Tag(factory.m_given[0]), server.m_tables["cam"].m_cursors.front().m_tag);
        EXPECT_EQ(Tag(factory.m_given[1]), server.m_tables["cam_b"].m_cursors.front().m_tag);
        EXPECT_EQ(merged.GetColumnId("media"), 999u);
        EXPECT_EQ(factory.m_alive, 1);
        EXPECT_EQ(server.OpenTables(), 2u);
    }
    EXPECT_EQ(factory.m_alive, 0);
    EXPECT_EQ(server.OpenCursors(), 0u);
    EXPECT_EQ(server.OpenTables(), 0u);
}

TEST(MergeTableReadCursorContext, NamesDifferingInCaseShareOneTable)
{
    SmScriptedServer server{"cam"};
    CmRecordingFactory factory;
    {
        CmMergeTableReadCursorContext merged(std::make_unique<CmScriptedContext>(server), {"cam", "CAM"}, false,
                                             factory);
        // Two names, one table: it is opened once but holds two separate cursors, so moving one
        // need not disturb the other.
        EXPECT_EQ(server.m_tablesOpened, 1);
        EXPECT_EQ(server.m_tables["cam"].m_cursors.size(), 2u);
        ASSERT_EQ(factory.m_given.size(), 2u);
        EXPECT_NE(factory.m_given[0], factory.m_given[1]);
    }
    EXPECT_EQ(server.OpenCursors(), 0u);
    EXPECT_EQ(server.OpenTables(), 0u);
}

// Whatever stops the construction, nothing stays open on the server.
TEST(MergeTableReadCursorContext, FailedConstructionLeavesNothingOpen)
{
    struct SmCase
    {
        const char* name;
        std::vector<std::string> tables;
        bool refuseMerge;
        bool refuseSecondCursors;
        std::string message;
    };
    // The cases stop the construction at successive stages: before anything is open, at the second
    // table's lookup, at the second table's cursor once that table is open, and in the factory
    // with both cursors open.
    const std::vector<SmCase> cases = {
        {"no names", {}, false, false, "No table to open cursors on"},
        {"second table unknown", {"cam", "missing"}, false, false, "no table missing"},
        {"second table refuses a cursor", {"cam", "cam_b"}, false, true, "cursor refused"},
        {"merge cursor refused", {"cam", "cam_b"}, true, false, "refused"},
    };
    for (const SmCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        SmScriptedServer server{"cam", "cam_b"};
        server.m_tables["cam_b"].m_refuseCursors = c.refuseSecondCursors;
        CmRecordingFactory factory;
        factory.m_refuse = c.refuseMerge;
        try
        {
            // Built inside the try block, so unwinding has finished when the counts are checked
            // below. The first three cases arrive as CmError, the refused merge as
            // std::logic_error.
            CmMergeTableReadCursorContext merged(std::make_unique<CmScriptedContext>(server), c.tables, false, factory);
            ADD_FAILURE() << "constructed";
        }
        catch (const NmError::CmError& error)
        {
            EXPECT_EQ(error.GetMessage(), c.message);
        }
        catch (const std::logic_error& error)
        {
            EXPECT_EQ(error.what(), c.message);
        }
        EXPECT_EQ(server.OpenCursors(), 0u);
        EXPECT_EQ(server.OpenTables(), 0u);
    }
}

TEST(MergeTableReadCursorContext, ProgramMergeCursorRefusesAThirdTable)
{
    SmScriptedServer server{"cam", "cam_b", "cam_c"};
    try
    {
        // Uses the constructor without a factory and so reaches the real merge cursor. All three
        // cursors are open when it refuses, and all three must be closed again.
        CmMergeTableReadCursorContext merged(std::make_unique<CmScriptedContext>(server), {"cam", "cam_b", "cam_c"},
                                             false);
        ADD_FAILURE() << "constructed";
    }
    catch (const std::logic_error& error)
    {
        EXPECT_STREQ(error.what(), "Error only 2 cursors supported!");
    }
    EXPECT_EQ(server.OpenCursors(), 0u);
    EXPECT_EQ(server.OpenTables(), 0u);
}

TEST(TableReadCursorContext, TableClosesWithItsLastCursorAndReopensAfter)
{
    SmScriptedServer server{"cam"};
    // Declared after the server so that it is destroyed first: its destructor still closes tables
    // there, including the one reopened at the end of this test.
    CmScriptedContext context(server);
    NmInterface::ImTableReadCursor* first = context.OpenTableReadCursor("cam", false);
    NmInterface::ImTableReadCursor* second = context.OpenTableReadCursor("Cam", false);
    EXPECT_EQ(server.m_tablesOpened, 1);

    // Foreign, unknown and already closed cursors are ignored.
    CmTaggedCursor stranger(77);
    context.CloseTableReadCursor(nullptr);
    context.CloseTableReadCursor(&stranger);
    EXPECT_EQ(server.OpenCursors(), 2u);

    context.CloseTableReadCursor(first);
    // Closing the same cursor twice must not count as closing both, or the table would close while
    // the second cursor is still open.
    context.CloseTableReadCursor(first);
    EXPECT_EQ(server.OpenCursors(), 1u);
    EXPECT_EQ(server.OpenTables(), 1u);
    // A failing close on the table is swallowed and still closes the table.
    server.m_tables["cam"].m_throwOnClose = true;
    context.CloseTableReadCursor(second);
    EXPECT_EQ(server.OpenTables(), 0u);
    server.m_tables["cam"].m_throwOnClose = false;

    context.OpenTableReadCursor("CAM", false);
    // The table had closed with its last cursor, so this open is the second; a table kept open
    // would leave the count at 1.
    EXPECT_EQ(server.m_tablesOpened, 2);
    EXPECT_EQ(server.OpenTables(), 1u);
}

TEST(TableReadCursorContext, RefusedFirstCursorClosesTheTableAgain)
{
    SmScriptedServer server{"cam"};
    CmScriptedContext context(server);
    server.m_tables["cam"].m_refuseCursors = true;
    // The table is opened before its cursor is refused, so it has to be closed again although no
    // cursor was ever handed out.
    EXPECT_THROW(context.OpenTableReadCursor("cam", false), NmError::CmError);
    EXPECT_EQ(server.OpenTables(), 0u);
    EXPECT_THROW(context.OpenTableReadCursor("missing", false), NmError::CmError);

    // A refusal while the table has another cursor keeps the table for that one.
    server.m_tables["cam"].m_refuseCursors = false;
    NmInterface::ImTableReadCursor* kept = context.OpenTableReadCursor("cam", false);
    server.m_tables["cam"].m_refuseCursors = true;
    EXPECT_THROW(context.OpenTableReadCursor("cam", false), NmError::CmError);
    EXPECT_EQ(server.OpenTables(), 1u);
    context.CloseTableReadCursor(kept);
    EXPECT_EQ(server.OpenTables(), 0u);
    // One open for the refused first cursor and one for the kept cursor. The unknown name opened
    // nothing, and the later refusal met a table that was already open.
    EXPECT_EQ(server.m_tablesOpened, 2);
}
} // namespace
