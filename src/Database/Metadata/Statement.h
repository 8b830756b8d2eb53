#pragma once

#include <cstdint>
#include <string>

struct sqlite3_mutex;
struct sqlite3_stmt;

// The prepared statements of a Connection (Connection.h): a Command changes data, a Query reads
// rows. Each owns its statement and finalises it when it goes; both move, neither copies. Used
// by the thread that uses their connection, which must outlive them.
namespace NmDatabase::SQLite3
{
// What both kinds share: the statement and its parameters.
class Statement
{
public:
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Binds parameter `ordinal` (from 1). The engine keeps a pointer to the text, not a copy:
    // it must stay alive until the statement has run, so a temporary cannot be bound.
    void Bind(int32_t ordinal, int32_t value);
    void Bind(int32_t ordinal, const std::string& text);
    void Bind(int32_t ordinal, std::string&& text) = delete;

protected:
    explicit Statement(sqlite3_stmt* statement);
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;

    sqlite3_stmt* m_statement = nullptr;

private:
    void CheckOrdinal(int32_t ordinal) const;

    int32_t m_parameterCount = 0;
};

class Command : public Statement
{
public:
    explicit Command(sqlite3_stmt* statement)
        : Statement(statement)
    {
    }

    // Runs the statement once; it must not return a row. Afterwards it can be bound and run again.
    void Execute();
};

class Query : public Statement
{
public:
    // Holds the connection's lock while one row's columns are read: each column call then
    // re-enters it instead of taking it anew. Only the query's own calls may run meanwhile.
    // Nothing where the engine keeps no lock per connection.
    class RowLock
    {
    public:
        explicit RowLock(const Query& query);
        ~RowLock();
        RowLock(const RowLock&) = delete;
        RowLock& operator=(const RowLock&) = delete;

        // Query::GetString's reading, by one call into the engine under this lock.
        void GetString(int32_t column, std::string& text) const;

    private:
        sqlite3_stmt* m_statement;
        sqlite3_mutex* m_mutex;
    };

    explicit Query(sqlite3_stmt* statement);
    Query(Query&& other) noexcept;
    Query& operator=(Query&& other) noexcept;

    // Steps to the next row: false at the end of the rows. An engine error is
    // TableDatabaseException "SQL query failed" with the engine's code.
    bool Read();
    // Columns count from 0; a NULL text reads as empty.
    int32_t GetInt(int32_t column) const;
    std::string GetString(int32_t column) const;
    // The same into `text`, reusing its storage: for reading many rows.
    void GetString(int32_t column, std::string& text) const;
    int32_t GetColumnCount() const { return m_columnCount; }

private:
    int32_t m_columnCount = 0;
};
} // namespace NmDatabase::SQLite3
