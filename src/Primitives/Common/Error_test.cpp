/*
 * Checks the error classes from the location text up to the trace event. The sample class and
 * widget supply a derived error and several shapes of function signature; the tests then build
 * chains of errors and compare their texts, dynamic types and codes with exact expectations. Two
 * kinds of state reach beyond a single test body: the platform's last error, set just before a
 * system error is built, and the trace provider, registered for the last test and unregistered at
 * its end.
 */
#include "Primitives/Common/CodedError.h"
#include "Primitives/Common/Error.h"
#include "Primitives/Common/GenericError.h"
#include "Primitives/Common/LastError.h"
#include "Primitives/Common/Location.h"
#include "Primitives/Common/SystemError.h"
#include "Primitives/Common/PrimitivesTracing.h"

#include "Platform/LastError/LastError.h"
#include "Platform/Trace/TraceSession.h"

#include <gtest/gtest.h>

#include <cstring>

namespace NmSample
{
// Defines no Clone of its own; the clone test relies on the base to return this type rather than a
// plain coded error.
class CmSampleError : public NmError::CmCodedError<CmSampleError>
{
public:
    using CmCodedError::CmCodedError;
};

// Each member gives the location text another signature to reduce: a const method, a static one
// with parameters, a template, and a conversion operator whose name itself contains a space.
class CmWidget
{
public:
    std::string Where() const { return QM_LOCATION; }
    static std::string Static(int, const char*) { return QM_LOCATION; }
    template <class T> T Templated(T value) const
    {
        (void)value;
        throw NmError::CmError(QM_LOCATION, "t");
    }
    operator const std::string&() const
    {
        // The operator returns a reference, so the string needs static storage; a local one would
        // be gone on return.
        static std::string s = QM_LOCATION;
        return s;
    }
};

std::string FreeFunction()
{
    return QM_LOCATION;
}
} // namespace NmSample

using NmError::CmError;

TEST(Location, NamesTheQualifiedFunctionThenPathAndLine)
{
    EXPECT_EQ("NmSample::FreeFunction", NmError::ReduceFunctionName("std::string NmSample::FreeFunction()"));
    const std::string where = NmSample::CmWidget().Where();
    // Finding the text at position 0 makes this a prefix check. The path is pinned, while the line
    // number after it stays open, so that edits above the widget do not break the test.
    EXPECT_EQ(0u, where.find("NmSample::CmWidget::Where (line src/Primitives/Common/Error_test.cpp, "));
    EXPECT_EQ(')', where.back());
    EXPECT_EQ(0u, NmSample::CmWidget::Static(1, "").find("NmSample::CmWidget::Static (line "));
    EXPECT_EQ(0u, NmSample::FreeFunction().find("NmSample::FreeFunction (line "));
    // The temporary widget ends with this statement, but the reference stays valid because it
    // names the static string.
    const std::string& conversion = NmSample::CmWidget();
    EXPECT_EQ(0u, conversion.find("NmSample::CmWidget::operator const std::string& (line ")) << conversion;
    try
    {
        // T is deduced as int, and neither the return type nor the template argument may show up
        // in the name.
        NmSample::CmWidget().Templated(3);
        FAIL();
    }
    catch (const CmError& e)
    {
        EXPECT_EQ(0u, e.GetLocation().find("NmSample::CmWidget::Templated (line ")) << e.GetLocation();
    }

    // Signatures where a simple cut fails. Stopping at the first parenthesis would turn
    // operator()(int) into a bare "operator", and the map return type has spaces and commas of its
    // own before the name starts.
    struct
    {
        const char* pretty;
        const char* name;
    } const cases[] = {
        {"void NmA::CmB::Set(int) const", "NmA::CmB::Set"},
        {"NmA::CmB::CmB(const std::string&)", "NmA::CmB::CmB"},
        {"NmA::CmB::~CmB()", "NmA::CmB::~CmB"},
        {"bool NmA::CmB::operator<(const NmA::CmB&) const", "NmA::CmB::operator<"},
        {"void NmA::CmB::operator()(int)", "NmA::CmB::operator()"},
        {"std::map<int, std::pair<int, int> > NmA::CmB<T>::Get(void (*)(int)) [with T = int]", "NmA::CmB<T>::Get"},
        {"NmCommon::CmResult<T>::operator const T&() const [with T = NmTimeStamp::CmTimeStamp]",
         "NmCommon::CmResult<T>::operator const T&"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.name, NmError::ReduceFunctionName(c.pretty)) << c.pretty;
}

TEST(Error, DescribesAndPrintsTheChainOutermostFirst)
{
    const CmError plain("L", "M");
    EXPECT_EQ("L: M", plain.GetDescription());
    EXPECT_STREQ("M", plain.what());
    EXPECT_EQ(nullptr, plain.GetInnerError());

    const CmError innermost("L3", "M3");
    const CmError middle("L2", "M2", innermost);
    const CmError outer("L1", "M1", middle);
    EXPECT_EQ("L1: M1\nL2: M2\nL3: M3", outer.GetDescription());
    EXPECT_STREQ("M1", outer.what());
    ASSERT_NE(nullptr, outer.GetInnerError());
    EXPECT_NE(&middle, outer.GetInnerError()); // a private copy
    EXPECT_EQ("M3", outer.GetInnerError()->GetInnerError()->GetMessage());

    testing::internal::CaptureStderr();
    outer.Print();
    // Print ends every link with a line feed, the last one included, whereas GetDescription only
    // puts them between links.
    EXPECT_EQ("L1: M1\nL2: M2\nL3: M3\n", testing::internal::GetCapturedStderr());
}

TEST(Error, CloneKeepsDynamicTypesAndCodesOfEveryLink)
{
    // Declared outside the block so that it outlives the three originals: a link that still
    // pointed at one of them would dangle in the checks below.
    std::unique_ptr<CmError> clone;
    {
        const NmError::CmIntegrityError integrity("Li", "Mi", 3);
        const NmSample::CmSampleError sample("Ls", "Ms", 42, integrity);
        const CmError outer("Lo", "Mo", sample);
        clone = outer.Clone();
    }
    // typeid demands the exact type, where a dynamic_cast would also accept a class derived from
    // it.
    ASSERT_EQ(typeid(CmError), typeid(*clone));
    const auto* sample = dynamic_cast<const NmSample::CmSampleError*>(clone->GetInnerError());
    ASSERT_NE(nullptr, sample);
    EXPECT_EQ(42u, sample->GetErrorCode());
    const auto* integrity = dynamic_cast<const NmError::CmIntegrityError*>(sample->GetInnerError());
    ASSERT_NE(nullptr, integrity);
    EXPECT_EQ(3, integrity->GetErrorCode());
    // The namespace error's code stays out of the texts; the generic error's does not.
    EXPECT_EQ("Lo: Mo\nLs: Ms\nLi: Mi: error code 3", clone->GetDescription());
}

TEST(Error, GenericErrorTexts)
{
    EXPECT_EQ("L: M: error code -7", NmError::CmIntegrityError("L", "M", -7).GetDescription());

    // A declaration is enough, as the tag only serves to make the code type distinct.
    struct SmTag;
    using CmOwnCode = NmError::CmErrorCode<SmTag>;
    using CmWithBase = NmError::CmGenericErrorWithBaseErrorCode<CmOwnCode, NmError::CmIntegrityError, 2>;
    const CmWithBase withBase("L", "M", 9);
    EXPECT_EQ(9, withBase.GetErrorCode());
    // The 2 comes from the template argument; the constructor was given only the 9.
    EXPECT_EQ(2, withBase.GetBaseErrorCode());
    EXPECT_EQ("L: M: error code 9: base error code 2", withBase.GetDescription());
    const std::unique_ptr<CmError> clone = withBase.Clone();
    // Must stay ahead of the static_cast below, which is valid only for this exact type; the
    // ASSERT ends the test otherwise.
    ASSERT_EQ(typeid(CmWithBase), typeid(*clone));
    EXPECT_EQ(9, static_cast<const CmWithBase&>(*clone).GetErrorCode());

    testing::internal::CaptureStderr();
    withBase.Print();
    NmError::CmIntegrityError("A", "B", 1).Print();
    EXPECT_EQ("L: M: error code 9: base error code 2\nA: B: error code 1\n", testing::internal::GetCapturedStderr());
}

TEST(Error, SystemErrorAppendsTheSystemText)
{
    // The constructor takes no code: the 2 reaches it through the last error, so no call that
    // might change that value belongs between these two lines.
    NmPlatform::SetLastError(2);
    const NmError::CmSystemError known("L", "Open failed");
    EXPECT_EQ(2, known.GetErrorCode());
    // The system text brings its own \r\n, which stays in the message and therefore splits the
    // description below over two lines.
    EXPECT_EQ("Open failed : The system cannot find the file specified.\r\n", known.GetMessage());
    EXPECT_EQ("LOpen failed : The system cannot find the file specified.\r\n: GetLastError() : 2",
              known.GetDescription());

    // A code without a system text selects the fallback message. It fits a signed int, so
    // GetErrorCode returns it unchanged.
    NmPlatform::SetLastError(0x7FFF1234u);
    const NmError::CmSystemError unknown("L", "M");
    EXPECT_EQ("M : Further error description unavaliable!", unknown.GetMessage());
    EXPECT_EQ(0x7FFF1234, unknown.GetErrorCode());
    const std::unique_ptr<CmError> clone = unknown.Clone();
    EXPECT_EQ(unknown.GetDescription(), clone->GetDescription());
}

TEST(Error, LastErrorHolderOwnsOneError)
{
    NmError::CmLastError<NmError::CmIntegrityError> holder;
    EXPECT_FALSE(holder.HasLastError());
    // The argument is a temporary that ends with this statement, so the read below needs the
    // holder's own copy.
    holder.SetLastError(NmError::CmIntegrityError("L", "M", 1));
    ASSERT_TRUE(holder.HasLastError());
    EXPECT_EQ(1, holder.GetLastError()->GetErrorCode());
}

namespace
{
// Reads an event field that carries a pointer as eight raw bytes. Copying them out avoids any
// demand on the alignment of the string's buffer.
uint64_t AddressField(const std::string& field)
{
    uint64_t value = 0;
    EXPECT_EQ(sizeof value, field.size());
    std::memcpy(&value, field.data(), sizeof value);
    return value;
}
} // namespace

TEST(Error, ConstructionWritesOneEventAndCopiesNone)
{
    NmPlatform::CmTraceSession session(NmThread::PrimitivesProviderGuid);
    NmThread::g_primitivesTraceProvider.AddRegistration();
    // Level 4 is also the level the event is expected to carry below.
    session.Enable(4, 0x2);
    {
        const CmError inner("Li", "Mi");
        // Inner and outer account for the two events. The private copy of inner made here, the
        // copy, the clone and the exception object made by the throw add none.
        const CmError outer("Lo", "Mo", inner);
        const CmError copy(outer);
        const std::unique_ptr<CmError> clone = outer.Clone();
        try
        {
            throw outer;
        }
        catch (const CmError&)
        {
        }
        const auto events = session.Events();
        ASSERT_EQ(2u, events.size());
        EXPECT_EQ(1, events[1].descriptor.id);
        EXPECT_EQ(4, events[1].descriptor.level);
        ASSERT_EQ(4u, events[1].fields.size());
        // Compares addresses, so outer and inner must still be in scope here.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&outer), AddressField(events[1].fields[0]));
        // The explicit length of 3 keeps the terminating null, which is part of the field; without
        // it the string would end after two characters.
        EXPECT_EQ(std::string("Lo\0", 3), events[1].fields[1]);
        EXPECT_EQ(std::string("Mo\0", 3), events[1].fields[2]);
        // The event names the caller's inner, not the copy that outer.GetInnerError() returns.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&inner), AddressField(events[1].fields[3]));
        // The first event belongs to inner, which wraps nothing, so its address field is zero.
        EXPECT_EQ(0u, AddressField(events[0].fields[3]));
    }
    NmThread::g_primitivesTraceProvider.RemoveRegistration();
}
