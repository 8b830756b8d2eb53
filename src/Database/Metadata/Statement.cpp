#include "Database/Metadata/Statement.h"

#include "Database/Core/TableDatabaseException.h"

#include <sqlite3.h>

#include <utility>

namespace NmDatabase::SQLite3
{
Statement::Statement(sqlite3_stmt* statement)
    : m_statement(statement)
    , m_parameterCount(sqlite3_bind_parameter_count(statement))
{
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

Statement::Statement(Statement&& other) noexcept
    : m_statement(std::exchange(other.m_statement, nullptr))
    , m_parameterCount(std::exchange(other.m_parameterCount, 0))
{
}

Statement& Statement::operator=(Statement&& other) noexcept
{
    if (this != &other)
    {
        sqlite3_finalize(m_statement);
        m_statement = std::exchange(other.m_statement, nullptr);
        m_parameterCount = std::exchange(other.m_parameterCount, 0);
    }
    return *this;
}

void Statement::CheckOrdinal(int32_t ordinal) const
{
    if (ordinal < 1 || ordinal > m_parameterCount)
        ThrowTableDatabaseException(__FILE__, __LINE__,
                                    "When binding column ordinal is : " + std::to_string(ordinal) +
                                        " and it should be smaller or equal with: " + std::to_string(m_parameterCount));
}

void Statement::Bind(int32_t ordinal, int32_t value)
{
    CheckOrdinal(ordinal);
    if (const int result = sqlite3_bind_int(m_statement, ordinal, value); result != SQLITE_OK)
        ThrowTableDatabaseException(__FILE__, __LINE__, "SQL bind failed", result);
}

void Statement::Bind(int32_t ordinal, const std::string& text)
{
    CheckOrdinal(ordinal);
    // With its length, so a text holding a NUL character is stored whole.
    if (const int result =
            sqlite3_bind_text64(m_statement, ordinal, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
        result != SQLITE_OK)
        ThrowTableDatabaseException(__FILE__, __LINE__, "SQL bind failed", result);
}

void Command::Execute()
{
    const int result = sqlite3_step(m_statement);
    if (result != SQLITE_DONE)
    {
        // So the statement can run again after the caller has dealt with the failure.
        sqlite3_reset(m_statement);
        ThrowTableDatabaseException(__FILE__, __LINE__, "SQL execution failed", result);
    }
    if (const int reset = sqlite3_reset(m_statement); reset != SQLITE_OK)
        ThrowTableDatabaseException(__FILE__, __LINE__, "SQL statement refresh failed", reset);
}

Query::Query(sqlite3_stmt* statement)
    : Statement(statement)
    , m_columnCount(sqlite3_column_count(statement))
{
}

Query::Query(Query&& other) noexcept
    : Statement(std::move(other))
    , m_columnCount(std::exchange(other.m_columnCount, 0))
{
}

Query& Query::operator=(Query&& other) noexcept
{
    Statement::operator=(std::move(other));
    m_columnCount = std::exchange(other.m_columnCount, 0);
    return *this;
}

bool Query::Read()
{
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    if (result == SQLITE_DONE)
        return false;
    // A failed step is no end of the rows: a caller would take what it read so far for the whole.
    sqlite3_reset(m_statement);
    ThrowTableDatabaseException(__FILE__, __LINE__, "SQL query failed", result);
}

Query::RowLock::RowLock(const Query& query)
    : m_statement(query.m_statement)
    , m_mutex(sqlite3_db_mutex(sqlite3_db_handle(m_statement)))
{
    sqlite3_mutex_enter(m_mutex);
}

Query::RowLock::~RowLock()
{
    sqlite3_mutex_leave(m_mutex);
}

void Query::RowLock::GetString(int32_t column, std::string& text) const
{
    // The engine leaves a column's value to the caller that holds the connection's lock: its
    // text and size are then read without a call each that takes the lock again.
    sqlite3_value* value = sqlite3_column_value(m_statement, column);
    const unsigned char* bytes = sqlite3_value_text(value);
    if (bytes == nullptr)
        text.clear();
    else
        text.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(sqlite3_value_bytes(value)));
}

int32_t Query::GetInt(int32_t column) const
{
    return sqlite3_column_int(m_statement, column);
}

std::string Query::GetString(int32_t column) const
{
    std::string text;
    GetString(column, text);
    return text;
}

void Query::GetString(int32_t column, std::string& text) const
{
    const RowLock lock(*this);
    lock.GetString(column, text);
}
} // namespace NmDatabase::SQLite3
