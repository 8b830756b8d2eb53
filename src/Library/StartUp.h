#pragma once

#include "Primitives/Common/CodedError.h"

#include <memory>
#include <span>
#include <string>

// The library's start at load: its process-wide objects built in one fixed order. Nothing may
// throw out of the loader, so a step that fails is recorded, the steps after it are left to be
// built on first use, and the failure is reported to every caller of the entry points.
namespace NmStartUp
{
// Builds one process-wide object (or a few that belong together) if it does not exist yet.
struct SmStartUpStep
{
    const char* name;
    void (*start)();
};

class CmStartUpError : public NmError::CmCodedError<CmStartUpError>
{
public:
    using CmCodedError::CmCodedError;
};

class CmStartUp
{
public:
    // Runs the steps in order and stops at the first that throws. Never throws itself.
    explicit CmStartUp(std::span<const SmStartUpStep> steps) noexcept;
    CmStartUp(const CmStartUp&) = delete;
    CmStartUp& operator=(const CmStartUp&) = delete;

    bool Succeeded() const { return m_failedStep == nullptr; }
    // Throws CmStartUpError (code 1) naming the failed step, with the step's own error as inner
    // error when it threw one of the system's errors. Safe from any thread.
    void Check() const;

private:
    // Keeps what the exception being handled says.
    void KeepCause() noexcept;

    const char* m_failedStep = nullptr;
    std::string m_failure;
    std::unique_ptr<NmError::CmError> m_cause;
};
} // namespace NmStartUp
