#pragma once

#include <memory>

namespace NmError
{
// Owns at most one error of type E: the last failure of an object that reports it later.
template <class E> class CmLastError
{
public:
    CmLastError() = default;
    CmLastError(const CmLastError&) = delete;
    CmLastError& operator=(const CmLastError&) = delete;
    virtual ~CmLastError() = default;

    bool HasLastError() const { return m_lastError != nullptr; }
    const E* GetLastError() const { return m_lastError.get(); }
    void SetLastError(const E& error) { m_lastError = std::make_unique<E>(error); }
    void ClearLastError() { m_lastError.reset(); }

private:
    std::unique_ptr<E> m_lastError;
};
} // namespace NmError
