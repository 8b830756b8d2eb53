#pragma once

#include <cstdint>
#include <string>

// The database's diagnostic lines. Trace lines belong to numbered trace flags that the log
// settings switch on one by one. Implementations are called from any thread.
namespace NmDatabase
{
class ILogger
{
public:
    virtual void LogInfo(const std::string& text) = 0;
    virtual void LogWarning(const std::string& text) = 0;
    virtual void LogError(const std::string& text) = 0;
    virtual void LogFatal(const std::string& text) = 0;
    virtual void LogTrace(uint16_t traceFlag, const std::string& text) = 0;
    virtual bool IsTraceEnabled(uint16_t traceFlag) = 0;

protected:
    // Not deleted through this face: its table holds the six operations and nothing else.
    ~ILogger() = default;
};

// Writes nothing; the logger of a database without a log.
class VoidLogger : public ILogger
{
public:
    virtual ~VoidLogger() = default;

    void LogInfo(const std::string&) override {}
    void LogWarning(const std::string&) override {}
    void LogError(const std::string&) override {}
    void LogFatal(const std::string&) override {}
    void LogTrace(uint16_t, const std::string&) override {}
    bool IsTraceEnabled(uint16_t) override { return false; }
};
} // namespace NmDatabase
