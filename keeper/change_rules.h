// What the keeper makes of the changes one camera reports: this program's
// own writes are left alone, another program's change of a single control
// is taken as the user's, a reset (several controls at once) is undone once
// it has settled, and a control another program keeps changing back is
// given up until the camera is plugged in again. Pure logic on monotonic
// times, so that every rule can be tested without a camera.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "profiles/last_settings.h"

namespace keeper {

using Millis = std::int64_t;  // CLOCK_MONOTONIC, the clock of V4L2 events

struct ChangeTiming {
  // Changes closer together than this are one group; a group is decided
  // this long after its last change.
  Millis settle = 300;
  // ... or this long after its first, however long changes go on.
  Millis longestGroup = 700;
  // This program announces a write before it makes it and says when it is
  // done; the camera reports it in between. A write whose end was not heard
  // of is taken to last this long.
  Millis ownWindow = 2000;
  // A control changed again by another program more than `fightLimit`
  // times within `fightWindow` of being put back is given up.
  Millis fightWindow = 10000;
  int fightLimit = 3;
};

struct Decision {
  // Another program changed one control: the user's setting now.
  std::vector<profiles::LastSetting> adopt;
  // Another program reset the camera: put the last settings back, except
  // the controls in `leave` (given up, or just written by this program).
  bool putBack = false;
  std::set<std::string> leave;
  // This program's own writes that reached the camera (the latest per
  // control): part of the last settings even before their file is written.
  std::vector<profiles::LastSetting> own;
  // Controls given up by this decision, for the log.
  std::vector<std::string> givenUp;
  // The controls another program changed in the group, for the log.
  std::vector<std::string> changedByOthers;

  bool Empty() const { return adopt.empty() && !putBack && own.empty() && givenUp.empty(); }
};

class ChangeRules {
 public:
  explicit ChangeRules(ChangeTiming timing = {}) : m_timing(timing) {}

  // This program is about to write `setting` (announced before the write),
  // and has written it (`id` pairs the two; unique per write).
  void OwnWrite(std::uint64_t id, const profiles::LastSetting& setting, Millis at);
  void OwnWritten(std::uint64_t id, Millis at);
  // The camera reports that a control now holds `setting` (a change of
  // value, not of flags, made through another handle than the keeper's).
  void Changed(const profiles::LastSetting& setting, Millis at);

  // When Decide has something to decide; none while nothing is pending.
  std::optional<Millis> Deadline() const;
  // Decides the pending group when its deadline has come (call it after
  // reading every announcement and change that is waiting), else nothing.
  Decision Decide(Millis now);

  // The keeper wrote these controls back at `at`.
  void PutBack(const std::vector<std::string>& keys, Millis at);
  bool IsGivenUp(const std::string& key) const { return m_givenUp.count(key) != 0; }
  // A camera plugged in again starts over: nothing is given up.
  void Replugged();

 private:
  struct Event {
    profiles::LastSetting setting;
    Millis at;
  };
  struct Write {
    std::uint64_t id;
    profiles::LastSetting setting;
    Millis begin;
    std::optional<Millis> end;
    bool Covers(const Event& event, const ChangeTiming& timing) const;
  };
  const Write* OwnWriteOf(const Event& event) const;

  ChangeTiming m_timing;
  std::deque<Event> m_group;    // changes of the pending group, in order
  std::deque<Write> m_own;      // this program's recent writes
  std::map<std::string, Millis> m_putBackAt;
  std::map<std::string, std::deque<Millis>> m_counterChanges;
  std::set<std::string> m_givenUp;
};

}  // namespace keeper
