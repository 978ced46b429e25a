// The steps of the archive's fetch, without a network: for each state and event, the state that
// follows and what the fetch does. Every pair not listed must leave the state as it is and do
// nothing, so that a late or stray event (a wake-up after the split, a part that fails after the
// download failed) cannot move the fetch.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "install/download/fetch_states.h"

namespace {

using install::FetchAction;
using install::FetchEvent;
using install::FetchState;
using install::FetchStep;

constexpr FetchState kStates[] = {FetchState::starting, FetchState::trial, FetchState::whole,
                                  FetchState::split,    FetchState::lanes, FetchState::failed};
constexpr FetchEvent kEvents[] = {FetchEvent::headers_pinned, FetchEvent::headers_plain,
                                  FetchEvent::block_in_time,  FetchEvent::last_block_in_time,
                                  FetchEvent::block_late,     FetchEvent::share_complete,
                                  FetchEvent::range_failed,   FetchEvent::range_failed_last,
                                  FetchEvent::range_refused,  FetchEvent::first_failed,
                                  FetchEvent::failed};

struct Case {
  FetchState state;
  FetchEvent event;
  FetchStep step;
};

TEST(FetchStates, EachEventInEachState) {
  using S = FetchState;
  using E = FetchEvent;
  using A = FetchAction;
  const Case cases[] = {
      // The first response decides whether the file may come in parts.
      {S::starting, E::headers_pinned, {S::trial, A::none}},
      {S::starting, E::headers_plain, {S::whole, A::none}},
      {S::starting, E::first_failed, {S::failed, A::fail}},
      // The lone connection, block by block.
      {S::trial, E::block_in_time, {S::trial, A::next_block}},
      {S::trial, E::last_block_in_time, {S::whole, A::go_alone}},
      {S::trial, E::block_late, {S::split, A::start_lanes}},
      {S::trial, E::first_failed, {S::failed, A::fail}},
      {S::whole, E::first_failed, {S::failed, A::fail}},
      // Several connections: the first finishes its share and ends there.
      {S::split, E::share_complete, {S::lanes, A::end_first}},
      // The rest of the first connection's share is asked for as a part.
      {S::split, E::first_failed, {S::lanes, A::retry_range}},
      // A part that fails is asked again, with or without the first connection.
      {S::split, E::range_failed, {S::split, A::retry_range}},
      {S::lanes, E::range_failed, {S::lanes, A::retry_range}},
      // A part of another version: the first response, while it runs, still brings the pinned
      // file from its start; once it is over, the file starts again.
      {S::split, E::range_refused, {S::whole, A::drop_lanes}},
      {S::lanes, E::range_refused, {S::whole, A::restart}},
  };
  std::map<std::pair<S, E>, FetchStep> expected;
  for (const Case& c : cases) expected[{c.state, c.event}] = c.step;
  // The time-out, the disk, or a part failing once too often end the fetch from any state but
  // the end.
  for (const S state : kStates) {
    if (state == S::failed) continue;
    for (const E event : {E::failed, E::range_failed_last}) {
      expected[{state, event}] = {S::failed, A::fail};
    }
  }

  for (const S state : kStates) {
    for (const E event : kEvents) {
      const auto at = expected.find({state, event});
      const FetchStep want = at == expected.end() ? FetchStep{state, A::none} : at->second;
      const FetchStep got = install::next_fetch_step(state, event);
      EXPECT_EQ(got, want) << to_string(state) << " + " << to_string(event) << ": got "
                           << to_string(got.next) << "/" << to_string(got.action) << ", want "
                           << to_string(want.next) << "/" << to_string(want.action);
    }
  }
}

}  // namespace
