/*
 * Holds the transition table of the fetch as a pure function, along with the names of its states,
 * events and actions. A fetch that is split goes from starting to trial, then on block_late to
 * split and on share_complete to lanes; one that stays on a single connection ends up in whole.
 * Success has no state or event here, so the caller must notice by itself that the file is
 * complete.
 */
#include "install/download/fetch_states.h"

namespace install {

FetchStep next_fetch_step(FetchState state, FetchEvent event) {
  using S = FetchState;
  using E = FetchEvent;
  using A = FetchAction;
  // The answer for an event that does not apply: the state stays and nothing is to be done.
  const FetchStep same{state, A::none};
  // Tested before the ending events below, so fail is given once and a later failure does not
  // repeat it.
  if (state == S::failed) return same;
  // Wherever the fetch is, these end it.
  if (event == E::failed || event == E::range_failed_last) return {S::failed, A::fail};

  // The two events handled above never reach this switch, so no case names them.
  switch (state) {
    case S::starting:
      if (event == E::headers_pinned) return {S::trial, A::none};
      if (event == E::headers_plain) return {S::whole, A::none};
      if (event == E::first_failed) return {S::failed, A::fail};
      return same;
    case S::trial:
      if (event == E::block_in_time) return {S::trial, A::next_block};
      // With at most one block left there is nothing worth sharing out, so the trial ends even
      // though the connection kept its pace.
      if (event == E::last_block_in_time) return {S::whole, A::go_alone};
      if (event == E::block_late) return {S::split, A::start_lanes};
      if (event == E::first_failed) return {S::failed, A::fail};
      return same;
    // The header events change nothing here. A restart also lands in this state, so a pinned
    // answer to it does not lead back to trial, and the file is not split again.
    case S::whole:
      if (event == E::first_failed) return {S::failed, A::fail};
      return same;
    case S::split:
      if (event == E::share_complete) return {S::lanes, A::end_first};
      if (event == E::range_failed) return {S::split, A::retry_range};
      // The first response still brings the pinned file from its start: it goes on alone, and
      // nothing written is lost.
      if (event == E::range_refused) return {S::whole, A::drop_lanes};
      // The rest of its share is a part like the others, asked again; the first response is
      // over.
      if (event == E::first_failed) return {S::lanes, A::retry_range};
      // A block event that arrives after the split falls through to here and cannot start the
      // lanes twice.
      return same;
    case S::lanes:
      if (event == E::range_failed) return {S::lanes, A::retry_range};
      // Never two versions of the file in one: what is written goes, the file starts again.
      if (event == E::range_refused) return {S::whole, A::restart};
      // This covers first_failed too: the first response is over by now, and its end must not fail
      // the parts still running.
      return same;
    case S::failed:
      break;
  }
  return same;
}

std::string_view to_string(FetchState state) {
  switch (state) {
    case FetchState::starting:
      return "starting";
    case FetchState::trial:
      return "trial";
    case FetchState::whole:
      return "whole";
    case FetchState::split:
      return "split";
    case FetchState::lanes:
      return "lanes";
    case FetchState::failed:
      return "failed";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

std::string_view to_string(FetchEvent event) {
  switch (event) {
    case FetchEvent::headers_pinned:
      return "headers_pinned";
    case FetchEvent::headers_plain:
      return "headers_plain";
    case FetchEvent::block_in_time:
      return "block_in_time";
    case FetchEvent::last_block_in_time:
      return "last_block_in_time";
    case FetchEvent::block_late:
      return "block_late";
    case FetchEvent::share_complete:
      return "share_complete";
    case FetchEvent::range_failed:
      return "range_failed";
    case FetchEvent::range_failed_last:
      return "range_failed_last";
    case FetchEvent::range_refused:
      return "range_refused";
    case FetchEvent::first_failed:
      return "first_failed";
    case FetchEvent::failed:
      return "failed";
  }
  return "?";
}

std::string_view to_string(FetchAction action) {
  switch (action) {
    case FetchAction::none:
      return "none";
    case FetchAction::next_block:
      return "next_block";
    case FetchAction::go_alone:
      return "go_alone";
    case FetchAction::start_lanes:
      return "start_lanes";
    case FetchAction::end_first:
      return "end_first";
    case FetchAction::retry_range:
      return "retry_range";
    case FetchAction::drop_lanes:
      return "drop_lanes";
    case FetchAction::restart:
      return "restart";
    case FetchAction::fail:
      return "fail";
  }
  return "?";
}

}  // namespace install
