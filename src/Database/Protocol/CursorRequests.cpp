/*
 * Defines the cursor requests purely by data: each constructor hands the base class a type number,
 * the size of the fixed part, the checked variable parts and the two error messages. The sizes
 * have to cover the field offsets declared in the header. Sending and receiving are left to the
 * base class.
 */
#include "Database/Protocol/CursorRequests.h"

namespace NmDatabase
{
CmRequestOpenCursor::CmRequestOpenCursor()
    : CmFixedPartRequest(32, 24, {CheckedText(18, 2, " characters are allowed in strings!")},
                         "Error sending open cursor request!", "Error receiving open cursor request!")
{
}

CmRequestCloseCursor::CmRequestCloseCursor()
    : CmFixedPartRequest(33, 8, {}, "Error sending close cursor request!", "Error receiving close cursor request!")
{
}

CmRequestMoveFirst::CmRequestMoveFirst()
    : CmFixedPartRequest(40, 16, {}, "Error sending move first request!", "Error receiving move first request!")
{
}

CmRequestMoveLast::CmRequestMoveLast()
    : CmFixedPartRequest(41, 16, {}, "Error sending move last request!", "Error receiving move last request!")
{
}

CmRequestMovePrevious::CmRequestMovePrevious()
    : CmFixedPartRequest(42, 16, {}, "Error sending move previous request!", "Error receiving move previous request!")
{
}

CmRequestMoveNext::CmRequestMoveNext()
    : CmFixedPartRequest(43, 16, {}, "Error sending move next request!", "Error receiving move next request!")
{
}

// Eight bytes longer than the other moves: the time stamp takes offset 0 and pushes the cursor
// handle to 8 and the column to 12.
CmRequestMoveTo::CmRequestMoveTo()
    : CmFixedPartRequest(44, 24, {}, "Error sending move to request!", "Error receiving move to request!")
{
}

CmRequestGetRecords::CmRequestGetRecords()
    : CmFixedPartRequest(
          46, 8, {{4, 4, MaximumRecords, " records are allowed to be packed within a single request / response!", 4}},
          "Error sending get records request!", "Error receiving get records request!")
{
}
} // namespace NmDatabase
