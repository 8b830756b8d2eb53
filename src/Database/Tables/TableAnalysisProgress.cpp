/*
 * Counts the tables of an integrity analysis and posts a progress event when a tenth is reached or
 * the quiet time has run out. The constructor queues the tenths in m_due, and Step takes them off
 * as they are passed.
 */
#include "Database/Tables/TableAnalysisProgress.h"

#include "Database/Core/EventSink.h"

#include "Platform/Clock/Clock.h"

#include <iomanip>
#include <sstream>

namespace NmDatabase
{
SmTableAnalysisProgress::SmTableAnalysisProgress(uint64_t total, ImEventSink& sink, event_maker_t eventMaker,
                                                 uint64_t smallestTotal, uint32_t suppress)
    : m_total(total)
    , m_sink(sink)
    , m_lastReport(NmPlatform::CmClock::MonotonicNanoseconds())
    , m_eventMaker(std::move(eventMaker))
    , m_smallestTotal(smallestTotal)
    , m_suppress(suppress)
{
    for (uint32_t percent = 0; percent <= 100; percent += 10)
        m_due.insert(percent);
}

void SmTableAnalysisProgress::Step()
{
    if (m_total == 0 || m_suppress != 0 || m_total < m_smallestTotal)
        return;
    ++m_count;
    const double percent = static_cast<double>(m_count) * 100.0 / static_cast<double>(m_total);
    const int64_t now = NmPlatform::CmClock::MonotonicNanoseconds();
    // As 0 is queued too, the first counted table posts. With 13 tables, step 4 (31%) uses up 30,
    // so step 5 (38%) posts only after the quiet time.
    const bool tenthReached = !m_due.empty() && static_cast<double>(*m_due.begin()) <= percent;
    if (!tenthReached && now - m_lastReport <= QuietNanoseconds)
        return;
    std::ostringstream text;
    text << "Analyzing table integrity " << std::fixed << std::setprecision(0) << percent << "% complete (" << m_count
         << "/" << m_total << ").";
    m_sink.PostEvent(m_eventMaker(EventId, text.str()));
    // One event can use up several tenths: 1 of 3 tables removes 0, 10, 20 and 30.
    while (!m_due.empty() && static_cast<double>(*m_due.begin()) <= percent)
        m_due.erase(m_due.begin());
    m_lastReport = now;
}
} // namespace NmDatabase
