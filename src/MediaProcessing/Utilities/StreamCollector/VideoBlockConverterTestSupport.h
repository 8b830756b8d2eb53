/*
 * Replaces the splitter that a block converter would make by one that plays back prepared answers.
 * A test lists the answers and holds a CmScriptedSplitterScope; this injects a function that makes
 * a scripted factory, and the factory hands a copy of the script to each splitter it creates. Each
 * call of Split then uses up one answer and ignores the bytes it is given. The scope must exist
 * before the converter makes its splitter.
 */
#pragma once

#include "MediaProcessing/Utilities/StreamCollector/VideoBlockConverterFactories.h"
#include "MediaProcessing/Video/GenericVideo/VideoFactory.h"
#include "MediaProcessing/Video/GenericVideo/VideoSequenceSplitter.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/Location.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// A sequence splitter that answers from a script, for the rules the block converter applies to
// what splitters find.
namespace NmVideoBlockConverterTest
{
using NmMediaProcessing::SmVideoSequenceSplitResult;

enum EmAnswer
{
    AnswerFound,
    AnswerFails,
    AnswerThrows,
};

struct SmFound
{
    EmAnswer answer = AnswerFound;
    SmVideoSequenceSplitResult result;
};

// Key, more follows, offset, length, counter, picture type.
inline SmFound R(bool key, bool more, uint64_t offset, uint64_t length, uint64_t counter, uint32_t type)
{
    SmFound found;
    found.result.m_keyFrame = key;
    found.result.m_moreFrames = more;
    found.result.m_offset = offset;
    found.result.m_length = length;
    found.result.m_frameIndex = counter;
    found.result.m_pictureType = type;
    return found;
}
// Split still returns true for this, with length 0, which is not the same as Fails. The flag tells
// the converter whether to ask again.
inline SmFound Nothing(bool more)
{
    return R(false, more, 0, 0, 0, 0);
}
inline const SmFound Fails{AnswerFails, {}};
inline const SmFound Throws{AnswerThrows, {}};

// Past the end of its script it fails.
class CmScriptedSplitter final : public NmMediaProcessing::ImVideoSequenceSplitter
{
public:
    explicit CmScriptedSplitter(std::vector<SmFound> script)
        : m_script(std::move(script))
    {
    }
    bool Split(const uint8_t*, uint64_t, SmVideoSequenceSplitResult& result) override
    {
        // Cleared first, so a call that throws or runs past the script leaves no values of the
        // frame before.
        result.Clear();
        if (m_next >= m_script.size())
            return false;
        const SmFound& found = m_script[m_next++];
        if (found.answer == AnswerThrows)
            throw NmError::CmIntegrityError(QM_LOCATION, "Scripted splitter failure", 1);
        result = found.result;
        return found.answer == AnswerFound;
    }
    // Does not go back to the start of the script; only a new splitter does.
    void Reset() override {}

private:
    std::vector<SmFound> m_script;
    size_t m_next = 0;
};

class CmScriptedFactory final : public NmMediaProcessing::ImVideoFactory
{
public:
    explicit CmScriptedFactory(std::vector<SmFound> script)
        : m_script(std::move(script))
    {
    }
    std::unique_ptr<NmMediaProcessing::ImVideoAnalyzer> CreateAnalyzer() override { return nullptr; }
    std::unique_ptr<NmMediaProcessing::ImVideoSequenceSplitter> CreateSequenceSplitter() override
    {
        return std::make_unique<CmScriptedSplitter>(m_script);
    }

private:
    std::vector<SmFound> m_script;
};

// Every block converter cuts with `script` while the scope lasts.
class CmScriptedSplitterScope
{
public:
    explicit CmScriptedSplitterScope(std::vector<SmFound> script)
    {
        // The codec number is ignored, so every codec gets the script.
        NmMediaProcessing::CmVideoBlockConverterFactories::InjectVideoFactory(
            [script = std::move(script)](uint32_t) { return std::make_unique<CmScriptedFactory>(script); });
    }
    CmScriptedSplitterScope(const CmScriptedSplitterScope&) = delete;
    CmScriptedSplitterScope& operator=(const CmScriptedSplitterScope&) = delete;

private:
    // Members are built before the constructor's body runs, so this is in place when the injection
    // is made.
    NmMediaProcessing::CmVideoBlockConverterFactoryScope m_scope;
};
} // namespace NmVideoBlockConverterTest
