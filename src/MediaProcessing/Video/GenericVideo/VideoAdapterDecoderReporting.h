#pragma once

#include <atomic>
#include <cstdint>

namespace NmMediaProcessing
{
// The decoder count of one adapter. The adapter shares it with every decoder it creates, so a
// decoder that outlives its adapter can still report; decoders count themselves in from their
// constructors and out from their destructors, on any thread.
class ImVideoAdapterDecoderReportingInterface
{
public:
    virtual void DecoderCreated() = 0;
    virtual void DecoderDestroyed() = 0;
    virtual ~ImVideoAdapterDecoderReportingInterface() = default;
    virtual uint32_t GetNumberOfDecoders() const = 0;
};

// Exact without a lock: the count is one atomic number.
class CmVideoAdapterDecoderReporting : public ImVideoAdapterDecoderReportingInterface
{
public:
    void DecoderCreated() override { m_count.fetch_add(1, std::memory_order_relaxed); }
    void DecoderDestroyed() override { m_count.fetch_sub(1, std::memory_order_relaxed); }
    uint32_t GetNumberOfDecoders() const override { return m_count.load(std::memory_order_relaxed); }

private:
    std::atomic<uint32_t> m_count{0};
};
} // namespace NmMediaProcessing
