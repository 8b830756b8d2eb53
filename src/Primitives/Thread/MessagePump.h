#pragma once

#include "Primitives/Common/Location.h"
#include "Primitives/Thread/Condition.h"
#include "Primitives/Thread/ConditionVariable.h"
#include "Primitives/Thread/Mutex.h"
#include "Primitives/Thread/Thread.h"
#include "Primitives/TimeStamp/TimeSpan.h"
#include "Primitives/TimeStamp/TimeStamp.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace NmThread
{
// A private worker thread that runs calls posted by other threads, one at a time: calls to run
// as soon as possible in the order posted, calls due at a point in time in due-time order, and
// calls whose caller waits until they have run. A due delayed call runs before the immediate
// calls waiting; a delayed call never runs before its due time. Calls run outside the queue lock,
// so a call may post and remove calls. Any thread may post and remove; Start, Stop, the
// destructor and the blocking calls belong to other threads than the pump's own.
//
// A call that throws is reported to the debugger output and the pump goes on. A blocking caller
// never waits for a call that will not run: a call dropped by Stop or RemoveCalls, or left when
// the pump thread ends, completes with the stopped-pump error.
class CmMessagePump : public CmThread
{
public:
    using Call = std::function<void()>;
    // The id of calls posted without one.
    static constexpr uint32_t NoCallId = 0xFFFFFFFF;

    CmMessagePump();
    ~CmMessagePump() override;

    // Starts the thread; calls posted before run now.
    void Start();
    // Ends the thread and drops every pending call unrun; later posts fail until Start.
    void Stop();

    void CallThread(Call call, uint32_t id = NoCallId);
    // A due time not later than now joins the immediate calls behind those already there.
    void CallThreadAt(Call call, const NmTimeStamp::CmTimeStamp& due, uint32_t id = NoCallId);
    void CallThreadIn(Call call, const NmTimeStamp::CmTimeSpan& delay, uint32_t id = NoCallId);
    // Runs `call` on the pump thread and returns its result; what it throws is thrown here.
    template <class R> R CallThreadBlocking(std::function<R()> call);
    // Runs `call` on the pump thread; whatever it throws is thrown again here.
    void CallThreadWithRethrow(Call call);
    // Drops every pending call with `id` unrun; the others keep their order.
    void RemoveCalls(uint32_t id);

protected:
    bool ThreadFunction(uint64_t argument) override;

private:
    struct SmCall
    {
        Call call;
        uint32_t id;
    };
    // Sets its event when the last copy of a blocking call's entry goes: after it ran, or
    // unrun when it was dropped.
    class CmCompletion
    {
    public:
        explicit CmCompletion(std::shared_ptr<CmCondition> done);
        ~CmCompletion();
        CmCompletion(const CmCompletion&) = delete;
        CmCompletion& operator=(const CmCompletion&) = delete;

    private:
        std::shared_ptr<CmCondition> m_done;
    };
    template <class R> struct SmBlockingResult
    {
        std::optional<R> value;
        std::exception_ptr exception;
    };

    static NmTimeStamp::CmTimeStamp Now();
    // Queues `entry` (delayed when `due` is later than now); false when the pump is stopped.
    bool Post(SmCall entry, const NmTimeStamp::CmTimeStamp* due, bool reportDelayed);
    std::optional<SmCall> TakeNextCall();
    void RunCall(const Call& call);
    // Marks the pump stopped and drops every pending call, outside the lock.
    void StopAndDrop();
    void CheckBlockingCaller(const std::string& location) const;
    [[noreturn]] static void ThrowStopped(const std::string& location);
    [[noreturn]] static void ThrowStoppedBlocking(const std::string& location);

    CmConditionVariable m_wakeUp;
    CmMutex m_mutex;
    std::deque<SmCall> m_immediate;
    std::multimap<NmTimeStamp::CmTimeStamp, SmCall> m_delayedCallBacks;
    std::atomic<bool> m_stopped{false};
};

template <class R> R CmMessagePump::CallThreadBlocking(std::function<R()> call)
{
    CheckBlockingCaller(QM_LOCATION);
    auto done = std::make_shared<CmCondition>(false, false);
    auto result = std::make_shared<SmBlockingResult<R>>();
    auto completion = std::make_shared<CmCompletion>(done);
    Call posted = [result, completion, call = std::move(call)]
    {
        try
        {
            result->value.emplace(call());
        }
        catch (abi::__forced_unwind&)
        {
            throw;
        }
        catch (...)
        {
            result->exception = std::current_exception();
        }
    };
    completion.reset();
    if (!Post({std::move(posted), NoCallId}, nullptr, false))
        ThrowStoppedBlocking(QM_LOCATION);
    done->Wait();
    if (result->exception)
        std::rethrow_exception(result->exception);
    if (!result->value)
        ThrowStoppedBlocking(QM_LOCATION);
    return std::move(*result->value);
}
} // namespace NmThread
