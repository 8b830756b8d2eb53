#pragma once

#include "MediaProcessing/Image/Image.h"
#include "MediaProcessing/Image/ImageTransformation.h"
#include "Platform/Ipp/IppMemory.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <new>

namespace NmMediaProcessing
{
// The common base of transformations over an interface (ImImageTransformation or one derived
// from it): the flag word, a scratch buffer for primitives that reuses its memory from frame to
// frame, and each Execute form in terms of the other, so that a transformation implements only
// one of them (implementing neither would make them call each other without end). Concrete
// classes add `using CmBaseImageTransformation::Execute;` for the form they do not override.
template <class Interface> class CmBaseImageTransformation : public Interface
{
public:
    CmBaseImageTransformation() = default;
    // A copy carries the configuration, never the work buffer; ReleaseClone adds the flags.
    CmBaseImageTransformation(const CmBaseImageTransformation&)
        : Interface()
    {
    }
    CmBaseImageTransformation& operator=(const CmBaseImageTransformation&) = delete;
    ~CmBaseImageTransformation() override
    {
        ippFree(m_workBuffer);
        m_workBufferSize = 0;
    }

    // Into a temporary, which then replaces the image (its planes by reference): a failure
    // leaves the image unchanged.
    void Execute(CmImage& image) override
    {
        CmImage result;
        Execute(static_cast<const CmImage&>(image), result);
        image = result;
    }

    // The destination takes the source's planes by reference, then the in-place form runs on
    // it; that form writes through GetWriteablePlane, so the source keeps its pixels.
    void Execute(const CmImage& source, CmImage& destination) override
    {
        if (&source != &destination)
            destination = source;
        Execute(destination);
    }

    void AddFlags(uint32_t flags) override { m_flags |= flags; }
    uint32_t GetFlags() const { return m_flags; }

protected:
    // The last step of every Clone: the copy gets this object's flags and goes to the caller.
    template <class Transformation> Transformation* ReleaseClone(std::unique_ptr<Transformation> copy) const
    {
        copy->AddFlags(m_flags);
        return copy.release();
    }

    // A buffer of at least `size` bytes; it only grows. Throws std::bad_alloc when the memory
    // cannot be had, the old buffer already given back, so the next call tries again.
    uint8_t* GetWorkBuffer(uint64_t size)
    {
        if (m_workBufferSize < size)
        {
            ippFree(m_workBuffer);
            m_workBuffer = nullptr;
            m_workBufferSize = 0;
        }
        if (m_workBuffer == nullptr)
        {
            if (size > static_cast<uint64_t>(INT_MAX))
                throw std::bad_alloc();
            // A request for nothing still gets a buffer, so callers need no special case.
            m_workBuffer = static_cast<uint8_t*>(ippMalloc(size == 0 ? 1 : static_cast<int>(size)));
            if (m_workBuffer == nullptr)
                throw std::bad_alloc();
            m_workBufferSize = size;
        }
        return m_workBuffer;
    }

private:
    uint32_t m_flags = 0;
    uint8_t* m_workBuffer = nullptr;
    uint64_t m_workBufferSize = 0;
};
} // namespace NmMediaProcessing
