/*
 * Describes each table request to the common base class by its number, the size of its fixed part,
 * its text entries and its two error messages; the classes add no sending or receiving code of
 * their own. The offsets given here and the constants in the class declarations divide up the same
 * bytes, so moving one means moving the other. Both ends of a connection must agree on them.
 */
#include "Database/Protocol/TableRequests.h"

namespace NmDatabase
{
// The five 2-byte text entries fill offsets 2 to 11, between CreateMode at 0 and Number at 12.
CmRequestOpenTable::CmRequestOpenTable()
    : CmFixedPartRequest(13, 16, {Text16(2), Text16(4), Text16(6), Text16(8), Text16(10)},
                         "Error sending open table request!", "Error receiving open table request!")
{
}

// Without text entries the request is its 8 fixed bytes and nothing after them.
CmRequestCloseTable::CmRequestCloseTable()
    : CmFixedPartRequest(14, 8, {}, "Error sending close table request!", "Error receiving close table request!")
{
}

CmRequestDeleteTable::CmRequestDeleteTable()
    : CmFixedPartRequest(15, 6, {Text16(0)}, "Error sending delete table request!",
                         "Error receiving delete table request!")
{
}

CmRequestOpenTableDump::CmRequestOpenTableDump()
    : CmFixedPartRequest(16, 4, {Text16(2)}, "Error sending open table dump request!",
                         "Error receiving open table dump request!")
{
}

// The entries at 10 and 12 fit between Kind at 8 and Flag at 14.
CmRequestCloseTableDump::CmRequestCloseTableDump()
    : CmFixedPartRequest(17, 16, {Text16(10), Text16(12)}, "Error sending close table dump request!",
                         "Error receiving close table dump request!")
{
}

CmRequestGetMetaDataOfTable::CmRequestGetMetaDataOfTable()
    : CmFixedPartRequest(25, 16, {CheckedText(4, 4, " characters are allowed in key string!")},
                         "Error sending get meta data of table request!",
                         "Error receiving get meta data of table request!")
{
}

// The entries here are 4 bytes wide, so the value's entry at 8 starts right where the key's at 4
// ends.
CmRequestSetMetaDataOfTable::CmRequestSetMetaDataOfTable()
    : CmFixedPartRequest(26, 16,
                         {CheckedText(4, 4, " characters are allowed in key string!"),
                          CheckedText(8, 4, " characters are allowed in value string!")},
                         "Error sending set meta data of table request!",
                         "Error receiving set meta data of table request!")
{
}

CmRequestEncryptTable::CmRequestEncryptTable()
    : CmFixedPartRequest(54, 16,
                         {CheckedText(4, 2, " characters are allowed in table names!"),
                          CheckedText(6, 2, " characters are allowed in passwords!"),
                          CheckedText(8, 2, " characters are allowed in encryption algorithm names!")},
                         "Error sending encrypt table request!", "Error receiving encrypt table request!")
{
}

// Both names use the same limit message, so the message does not tell which one was too long.
CmRequestMakeTableArchiveOfOtherTable::CmRequestMakeTableArchiveOfOtherTable()
    : CmFixedPartRequest(59, 8,
                         {CheckedText(0, 2, " characters are allowed in table names!"),
                          CheckedText(2, 2, " characters are allowed in table names!")},
                         "Error sending make table archive of other table request!",
                         "Error receiving make table archive of other table request!")
{
}

CmRequestSignTable::CmRequestSignTable()
    : CmFixedPartRequest(60, 8, {Text16(0)}, "Error sending sign table request!", "Error receiving sign table request!")
{
}

// The caller supplies the number, so requests that differ only in it can share this layout: handle
// at 0, name entry at 4, Flag at 6.
CmRequestColumnTimeRanges::CmRequestColumnTimeRanges(uint16_t id)
    : CmFixedPartRequest(id, 8, {CheckedText(4, 2, " characters are allowed in column names!")},
                         "Error sending column time ranges request!", "Error receiving column time ranges request!")
{
}

// The slice takes the first 16 bytes and moves the rest of the plain layout up by 16: the handle
// from 0 to 16, the name entry from 4 to 20 and Flag from 6 to 22.
CmRequestColumnTimeRangesInTimeRange::CmRequestColumnTimeRangesInTimeRange()
    : CmFixedPartRequest(65, 24, {CheckedText(20, 2, " characters are allowed in column names!")},
                         "Error sending column time ranges request!", "Error receiving column time ranges request!")
{
}

CmRequestCreateLocalArchiveOfTable::CmRequestCreateLocalArchiveOfTable()
    : CmFixedPartRequest(67, 8, {Text16(0)}, "Error sending create local archive of table request!",
                         "Error receiving create local archive of table request!")
{
}

// Places the handle and the column name as the column time range request does, but declares no
// flag behind them.
CmRequestGetColumnType::CmRequestGetColumnType()
    : CmFixedPartRequest(110, 8, {CheckedText(4, 2, " characters are allowed in column names!")},
                         "Error sending get column type request!", "Error receiving get column type request!")
{
}

CmRequestGetConfigurationOfTable::CmRequestGetConfigurationOfTable()
    : CmFixedPartRequest(118, 8, {Text16(0)}, "Error sending get configuration of table request!",
                         "Error receiving get configuration of table request!")
{
}
} // namespace NmDatabase
