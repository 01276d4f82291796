/*
 * Gathers the changes one camera reports into a pending group and decides it once its deadline has
 * come. OwnWrite and OwnWritten mark the time span of each write by this program, Changed adds
 * events, and Decide matches the events against those spans to tell own changes from foreign ones.
 * One foreign control may be adopted, while two or more ask for a put-back. The caller then
 * reports what it wrote through PutBack, because later foreign changes are counted against those
 * times until a control is given up.
 */
#include "keeper/change_rules.h"

#include <algorithm>

namespace keeper {
namespace {

// Bounds against a driver or a peer that floods the keeper: the oldest
// entries go first.
constexpr std::size_t kMaxGroupEvents = 4096;
constexpr std::size_t kMaxAnnouncements = 4096;
// The writer reads its clock before the write and the driver after it; both
// are the same monotonic clock, cut to milliseconds.
constexpr Millis kClockTolerance = 1;

}  // namespace

void ChangeRules::OwnWrite(std::uint64_t id, const profiles::LastSetting& setting, Millis at) {
  // With the default timing, announcements at the front that began more than 4700 ms (2 * 2000 +
  // 700) before this one are dropped; at the cap the oldest goes whatever its age.
  while (!m_own.empty() && (m_own.size() >= kMaxAnnouncements ||
                            m_own.front().begin < at - 2 * m_timing.ownWindow - m_timing.longestGroup)) {
    m_own.pop_front();
  }
  m_own.push_back(Write{id, setting, at, std::nullopt});
}

void ChangeRules::OwnWritten(std::uint64_t id, Millis at) {
  for (auto write = m_own.rbegin(); write != m_own.rend(); ++write) {
    if (write->id == id && !write->end) {
      // The end is never set before the beginning, so the span cannot turn empty.
      write->end = std::max(at, write->begin);
      return;
    }
  }
}

void ChangeRules::Changed(const profiles::LastSetting& setting, Millis at) {
  if (m_group.size() >= kMaxGroupEvents) m_group.pop_front();
  m_group.push_back(Event{setting, at});
}

std::optional<Millis> ChangeRules::Deadline() const {
  if (m_group.empty()) return std::nullopt;
  // With the default timing, changes at 0, 250 and 500 are decided at 700: the settle time alone
  // would give 800, but the longest group ends first.
  return std::min(m_group.back().at + m_timing.settle, m_group.front().at + m_timing.longestGroup);
}

bool ChangeRules::Write::Covers(const Event& event, const ChangeTiming& timing) const {
  // A write begun at 1000 whose end was not heard of covers events from 999 to 3001 by default,
  // the tolerance of 1 included.
  const Millis last = end ? *end : begin + timing.ownWindow;
  return setting.key == event.setting.key && begin <= event.at + kClockTolerance &&
         event.at <= last + kClockTolerance;
}

const ChangeRules::Write* ChangeRules::OwnWriteOf(const Event& event) const {
  // Searched from the newest, so where spans overlap the event counts for the latest write.
  for (auto write = m_own.rbegin(); write != m_own.rend(); ++write) {
    if (write->Covers(event, m_timing)) return &*write;
  }
  return nullptr;
}

Decision ChangeRules::Decide(Millis now) {
  Decision decision;
  const std::optional<Millis> deadline = Deadline();
  if (!deadline || now < *deadline) return decision;

  struct Latest {
    const Event* event = nullptr;
    bool own = false;
  };
  std::map<std::string, Latest> latest;
  std::map<std::string, const Write*> latestOwn;
  std::map<std::string, const Event*> latestForeign;
  std::map<std::string, Millis> firstForeign;
  for (const Event& event : m_group) {
    const Write* write = OwnWriteOf(event);
    const std::string& key = event.setting.key;
    latest[key] = Latest{&event, write != nullptr};
    if (write != nullptr) {
      latestOwn[key] = write;
      continue;
    }
    latestForeign[key] = &event;
    if (firstForeign.emplace(key, event.at).second) decision.changedByOthers.push_back(key);
  }
  // What this program meant to write, not the driver's rounding of it.
  for (const auto& [key, write] : latestOwn) decision.own.push_back(write->setting);

  if (decision.changedByOthers.size() == 1) {
    const std::string& key = decision.changedByOthers.front();
    // A person adjusting one control in another program, unless this
    // program wrote it again afterwards.
    if (!IsGivenUp(key) && !latest[key].own) decision.adopt.push_back(latestForeign[key]->setting);
  } else if (decision.changedByOthers.size() > 1) {
    decision.putBack = true;
    for (const auto& [key, entry] : latest) {
      if (entry.own) decision.leave.insert(key);
    }
    for (const std::string& key : decision.changedByOthers) {
      if (IsGivenUp(key)) continue;
      const auto putBack = m_putBackAt.find(key);
      std::deque<Millis>& counters = m_counterChanges[key];
      while (!counters.empty() && counters.front() < now - m_timing.fightWindow) counters.pop_front();
      // By default, a control put back at 5000 and changed at 15000 is counted; a change at 15001
      // is not.
      if (putBack != m_putBackAt.end() && firstForeign[key] - putBack->second <= m_timing.fightWindow) {
        counters.push_back(firstForeign[key]);
      }
      // With the default limit of 3, the fourth counted change gives the control up.
      if (static_cast<int>(counters.size()) > m_timing.fightLimit) {
        m_givenUp.insert(key);
        m_counterChanges.erase(key);
        decision.givenUp.push_back(key);
      }
    }
    decision.leave.insert(m_givenUp.begin(), m_givenUp.end());
  }
  // The maps above point into m_group, so it is cleared only after their last use.
  m_group.clear();
  return decision;
}

void ChangeRules::PutBack(const std::vector<std::string>& keys, Millis at) {
  for (const std::string& key : keys) m_putBackAt[key] = at;
}

void ChangeRules::Replugged() {
  m_group.clear();
  m_putBackAt.clear();
  m_counterChanges.clear();
  m_givenUp.clear();
}

}  // namespace keeper
