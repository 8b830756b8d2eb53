#pragma once

#include "Toolkits/Framework/Core/SourceToolkit.h"

namespace NmToolkit
{
// Recorded delivery of a source: a cursor over records. Times are signed milliseconds since
// 1970-01-01 UTC. A move while not connected fails with CmNotConnectedError<1>, a move while a
// live stream runs with CmInvalidOperationError<1> naming the operation, and a move that cannot
// be carried out for another reason with CmStreamError<1>.
class ImPlaybackSourceToolkit : public virtual ImSourceToolkit
{
public:
    enum move_status_t : uint32_t
    {
        move_status_ok = 0,     // the cursor stands on the record asked for
        move_status_no_data = 1 // no record in that direction or at that time
    };

    enum get_data_status_t : uint32_t
    {
        get_data_status_ok = 0,     // the data at the cursor was handed out
        get_data_status_no_data = 1 // nothing at the cursor; no object handed out
    };

    // The record MoveTo looks for, given a time t. Other values are invalid.
    enum search_criteria_t : uint32_t
    {
        search_nearest = 0,      // the record containing t, else the one nearest to t
        search_before = 1,       // the last record that ends at or before t
        search_at_or_before = 2, // the last record that begins at or before t
        search_after = 3,        // the first record that begins after t
        search_at_or_after = 4   // the record that begins at or contains t, else the next one
    };

    virtual void UpdatePlaybackStreamSelection(stream_selection_t selection) = 0;
    virtual move_status_t MoveFirst() = 0;
    virtual move_status_t MoveLast() = 0;
    virtual move_status_t MoveNext() = 0;
    virtual move_status_t MovePrevious() = 0;
    // To the first record of the next or previous recorded stretch.
    virtual move_status_t MoveNextSequence() = 0;
    virtual move_status_t MovePreviousSequence() = 0;
    virtual move_status_t MoveTo(int64_t time, search_criteria_t criteria) = 0;
    // Hands the data at the cursor to the caller without moving; readers going forward call
    // GetData, then MoveNext.
    virtual get_data_status_t GetData(ImData*& data) = 0;
};
} // namespace NmToolkit
