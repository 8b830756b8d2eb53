#pragma once

#include "Database/Core/ITableLifeCycleManager.h"

#include <memory>
#include <utility>

namespace NmDatabase
{
// One opened use of a table: the manager that opened it and the table. The use is closed
// exactly once, when the handle holding it goes; a handle moves but does not copy, so no two
// handles close the same use.
class CmTableWrapperSharedPtr
{
public:
    CmTableWrapperSharedPtr() = default;
    CmTableWrapperSharedPtr(ImTableLifeCycleManager* manager, std::shared_ptr<NmInterface::ImTable> table)
        : m_manager(manager)
        , m_table(std::move(table))
    {
    }
    CmTableWrapperSharedPtr(CmTableWrapperSharedPtr&& other) noexcept
        : m_manager(std::exchange(other.m_manager, nullptr))
        , m_table(std::move(other.m_table))
    {
    }
    CmTableWrapperSharedPtr& operator=(CmTableWrapperSharedPtr&& other) noexcept
    {
        if (this != &other)
        {
            Release();
            m_manager = std::exchange(other.m_manager, nullptr);
            m_table = std::move(other.m_table);
        }
        return *this;
    }
    CmTableWrapperSharedPtr(const CmTableWrapperSharedPtr&) = delete;
    CmTableWrapperSharedPtr& operator=(const CmTableWrapperSharedPtr&) = delete;
    ~CmTableWrapperSharedPtr() { Release(); }

    const std::shared_ptr<NmInterface::ImTable>& Get() const { return m_table; }
    NmInterface::ImTable* operator->() const { return m_table.get(); }
    explicit operator bool() const { return m_table != nullptr; }

private:
    // A destructor must not throw: a close that fails leaves the table to its owner's shutdown.
    void Release() noexcept
    {
        if (m_table && m_manager != nullptr)
        {
            try
            {
                m_manager->ReleaseTable(*this);
            }
            catch (...)
            {
            }
        }
        m_table.reset();
        m_manager = nullptr;
    }

    ImTableLifeCycleManager* m_manager = nullptr;
    std::shared_ptr<NmInterface::ImTable> m_table;
};
} // namespace NmDatabase
