// The states of the archive's fetch over one or several connections, and the one function that
// moves it from state to state. Pure: the fetch (parallel_fetch.cpp) reports what happened and
// does what the step tells it.
#pragma once

#include <string_view>

namespace install {

enum class FetchState {
  starting,  // the first request is out, its headers not yet in
  trial,     // the first connection alone, its rate taken block by block: it may still be joined
  whole,     // one connection brings the file to its end (no parts, or too little left)
  split,     // the first connection finishes its share while the others fetch the blocks after it
  lanes,     // the first response is over: the others fetch the rest (of its share too, when it
             // failed before the end of its share)
  failed,
};

enum class FetchEvent {
  headers_pinned,      // the first response allows parts and pins its file with a validator
  headers_plain,       // it does not
  block_in_time,       // a block of the lone connection came in time; more than a block is left
  last_block_in_time,  // the same with no more than one block left after it
  block_late,          // a block of the lone connection is overdue
  share_complete,      // the first connection has all of its share
  range_failed,        // a part failed (403, 408, 429, 5xx, a cut connection); tries are left
  range_failed_last,   // a part failed for the last time allowed
  range_refused,       // a part answered with other bytes or of another version of the file
  first_failed,        // the connection that brings the file from its start failed
  failed,              // anything else failed: the time-out, the disk
};

enum class FetchAction {
  none,
  next_block,   // the lone connection goes on to its next block, timed anew
  go_alone,     // the lone connection keeps the file to its end
  start_lanes,  // the other connections start on the blocks after the first one's share
  end_first,    // the first transfer ends: the rest is the others'
  retry_range,  // the failed part (or the rest of the first one's share) is asked again, the
                // rest of it, after a pause
  drop_lanes,   // the parts are dropped; the first connection goes on alone
  restart,      // the file starts again from its first byte, over one connection
  fail,         // every transfer stops; the download fails
};

struct FetchStep {
  FetchState next;
  FetchAction action;
  bool operator==(const FetchStep&) const = default;
};

// What follows `event` in `state`. An event that does not apply in a state (a late wake-up after
// the split, a part's failure after the download failed) leaves it as it is and does nothing.
FetchStep next_fetch_step(FetchState state, FetchEvent event);

std::string_view to_string(FetchState state);
std::string_view to_string(FetchEvent event);
std::string_view to_string(FetchAction action);

}  // namespace install
