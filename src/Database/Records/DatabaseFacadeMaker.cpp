#include "Database/Records/DatabaseFacadeMaker.h"

#include "Primitives/Thread/CriticalSection.h"
#include "Primitives/Thread/CriticalSectionScope.h"

namespace NmDatabase
{
namespace
{
NmThread::CmCriticalSection& MakerLock()
{
    static NmThread::CmCriticalSection lock;
    return lock;
}

CmDatabaseFacadeMaker::maker_t& Maker()
{
    static CmDatabaseFacadeMaker::maker_t maker;
    return maker;
}
} // namespace

void CmDatabaseFacadeMaker::Inject(maker_t maker)
{
    NmThread::CmCriticalSectionScope scope(MakerLock(), true);
    Maker() = std::move(maker);
}

void CmDatabaseFacadeMaker::Clear()
{
    Inject(maker_t());
}

CmDatabaseFacadeMaker::maker_t CmDatabaseFacadeMaker::Get()
{
    NmThread::CmCriticalSectionScope scope(MakerLock(), true);
    return Maker();
}
} // namespace NmDatabase
