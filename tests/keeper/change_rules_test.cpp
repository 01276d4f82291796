#include "keeper/change_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace keeper {
namespace {

using profiles::LastSetting;

LastSetting Value(const std::string& key, std::int32_t value) { return LastSetting{key, false, value}; }

// What happens to one camera, in time order: announcements of this
// program's writes, changes the camera reports, and the keeper putting
// controls back whenever a decision says so.
struct Step {
  enum Kind { Begin, End, Change } kind;
  LastSetting setting;
  Millis at;
  std::uint64_t id = 0;
};

struct Decided {
  Millis at;
  Decision decision;
};

// Decides as the keeper's loop does: when a deadline comes before the next
// step, and at the end; a put-back is made at once.
std::vector<Decided> Play(ChangeRules& rules, const std::vector<Step>& steps,
                         const std::vector<std::string>& putBackKeys = {"brightness", "contrast", "gain"}) {
  std::vector<Decided> decided;
  const auto decideUntil = [&](Millis until) {
    while (rules.Deadline() && *rules.Deadline() <= until) {
      const Millis now = *rules.Deadline();
      Decision decision = rules.Decide(now);
      if (decision.putBack) {
        std::vector<std::string> written;
        for (const std::string& key : putBackKeys) {
          if (decision.leave.count(key) == 0) written.push_back(key);
        }
        rules.PutBack(written, now + 5);
      }
      if (!decision.Empty()) decided.push_back(Decided{now, std::move(decision)});
    }
  };
  std::vector<Step> ordered = steps;
  std::stable_sort(ordered.begin(), ordered.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
  for (const Step& step : ordered) {
    decideUntil(step.at - 1);
    switch (step.kind) {
      case Step::Begin:
        rules.OwnWrite(step.id, step.setting, step.at);
        break;
      case Step::End:
        rules.OwnWritten(step.id, step.at);
        break;
      case Step::Change:
        rules.Changed(step.setting, step.at);
        break;
    }
  }
  decideUntil(steps.empty() ? 0 : steps.back().at + 100000);
  return decided;
}

// A write of this program: announced at `begin`, reported by the camera
// `reportAt` (when given) with the value the driver made of it, done at `end`.
std::vector<Step> Own(const std::string& key, std::int32_t value, Millis begin, Millis reportAt, Millis end,
                      std::optional<std::int32_t> reported = std::nullopt) {
  static std::uint64_t nextId = 1;
  const std::uint64_t id = nextId++;
  return {Step{Step::Begin, Value(key, value), begin, id},
          Step{Step::Change, Value(key, reported.value_or(value)), reportAt, 0}, Step{Step::End, {}, end, id}};
}
Step Other(const std::string& key, std::int32_t value, Millis at) { return Step{Step::Change, Value(key, value), at}; }

// Another program resetting the camera: several controls in a few
// milliseconds, at `at`.
std::vector<Step> Reset(Millis at) {
  return {Other("brightness", 0, at), Other("contrast", 32, at + 3), Other("gain", 0, at + 6)};
}

std::vector<Step> Join(std::vector<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST(ChangeRulesTest, NothingPendingMeansNoDeadline) {
  ChangeRules rules;
  EXPECT_FALSE(rules.Deadline());
  EXPECT_TRUE(rules.Decide(100000).Empty());
  rules.OwnWrite(1, Value("brightness", 3), 10);
  rules.OwnWritten(1, 12);
  EXPECT_FALSE(rules.Deadline()) << "an announcement alone waits for nothing";
}

TEST(ChangeRulesTest, AResetIsPutBackOnceItHasSettled) {
  ChangeRules rules;
  const std::vector<Decided> decided = Play(rules, Reset(1000));
  ASSERT_EQ(decided.size(), 1u);
  const Decision& d = decided[0].decision;
  EXPECT_TRUE(d.putBack);
  EXPECT_TRUE(d.adopt.empty());
  EXPECT_TRUE(d.leave.empty());
  EXPECT_EQ(d.changedByOthers, (std::vector<std::string>{"brightness", "contrast", "gain"}));
  // Settled: a quiet time after the last change, well within a second of it.
  EXPECT_EQ(decided[0].at, 1006 + ChangeTiming{}.settle);
}

TEST(ChangeRulesTest, AResetThatGoesOnIsDecidedWithinASecondOfItsStart) {
  // A slow camera: a change every 100 ms for two seconds.
  std::vector<Step> steps;
  for (int i = 0; i < 20; ++i) steps.push_back(Other(i % 2 == 0 ? "brightness" : "contrast", i, 1000 + 100 * i));
  ChangeRules rules;
  const std::vector<Decided> decided = Play(rules, steps);
  ASSERT_FALSE(decided.empty());
  EXPECT_LE(decided[0].at, 1000 + ChangeTiming{}.longestGroup);
  for (const Decided& d : decided) EXPECT_TRUE(d.decision.putBack);
  // Nothing is left undecided after the last change.
  EXPECT_LE(decided.back().at, 2900 + ChangeTiming{}.settle);
}

TEST(ChangeRulesTest, ASingleControlChangedByAnotherProgramIsTheUsers) {
  // A person dragging one slider in another program: many changes of one control.
  std::vector<Step> drag;
  for (int i = 0; i <= 10; ++i) drag.push_back(Other("brightness", 10 + i, 1000 + 40 * i));
  ChangeRules rules;
  const std::vector<Decided> decided = Play(rules, drag);
  ASSERT_FALSE(decided.empty());
  for (const Decided& d : decided) EXPECT_FALSE(d.decision.putBack);
  ASSERT_EQ(decided.back().decision.adopt.size(), 1u);
  EXPECT_EQ(decided.back().decision.adopt[0], Value("brightness", 20)) << "the value it ended at";
}

TEST(ChangeRulesTest, ThisProgramsOwnChangesAreNeverRevertedNorAdopted) {
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"one write", Own("brightness", 5, 1000, 1002, 1003)},
      // A profile or Default applied: several controls, one after another.
      {"a profile applied",
       Join({Own("brightness", 5, 1000, 1004, 1005), Own("contrast", 9, 1005, 1010, 1011),
             Own("gain", 3, 1011, 1020, 1021)})},
      // The driver rounds the value to its step.
      {"rounded by the driver",
       Join({Own("brightness", 13, 1000, 1003, 1004, 14), Own("contrast", 7, 1004, 1005, 1006, 8)})},
      // A slow camera: the report comes long after the announcement.
      {"a slow camera", Join({Own("brightness", 5, 1000, 1900, 1950), Own("contrast", 5, 1950, 2800, 2810)})},
      // A slider dragged in the window for a while.
      {"a drag",
       Join({Own("brightness", 1, 1000, 1001, 1002), Own("brightness", 2, 1100, 1101, 1102),
             Own("brightness", 3, 1200, 1201, 1202), Own("contrast", 2, 1300, 1301, 1302)})},
  };
  for (const auto& c : cases) {
    ChangeRules rules;
    const std::vector<Decided> decided = Play(rules, c.steps);
    for (const Decided& d : decided) {
      EXPECT_FALSE(d.decision.putBack) << c.what;
      EXPECT_TRUE(d.decision.adopt.empty()) << c.what;
      EXPECT_TRUE(d.decision.changedByOthers.empty()) << c.what;
    }
    ASSERT_FALSE(decided.empty()) << c.what;
    EXPECT_FALSE(decided.back().decision.own.empty()) << c.what;
  }
}

// The writer announces before it writes, but the keeper may read the
// camera's report first: what counts is when the write was announced.
TEST(ChangeRulesTest, AnAnnouncementReadAfterTheReportStillCovers) {
  ChangeRules rules;
  rules.Changed(Value("brightness", 5), 1002);
  rules.Changed(Value("contrast", 9), 1004);
  rules.OwnWrite(1, Value("brightness", 5), 1001);
  rules.OwnWritten(1, 1003);
  rules.OwnWrite(2, Value("contrast", 9), 1003);
  const Decision d = rules.Decide(*rules.Deadline());
  EXPECT_FALSE(d.putBack);
  EXPECT_TRUE(d.adopt.empty());
  EXPECT_EQ(d.own.size(), 2u);
}

TEST(ChangeRulesTest, TheOwnSettingIsWhatThisProgramMeantToWrite) {
  ChangeRules rules;
  const std::vector<Decided> decided = Play(rules, Own("brightness", 13, 1000, 1003, 1004, 14));
  ASSERT_EQ(decided.size(), 1u);
  ASSERT_EQ(decided[0].decision.own.size(), 1u);
  EXPECT_EQ(decided[0].decision.own[0], Value("brightness", 13));
}

// Another program's changes right after this program's write of the same
// control are another program's: a write covers only what happens while it
// is made, or, when its end is never heard of, a while after its start.
TEST(ChangeRulesTest, AWriteCoversOnlyItsOwnTime) {
  const ChangeTiming timing;
  const struct {
    const char* what;
    std::vector<Step> steps;
  } cases[] = {
      {"after the write's end",
       Join({Own("brightness", 40, 1000, 1001, 1002), {Other("brightness", 0, 1010), Other("contrast", 32, 1011)}})},
      {"long after an announcement whose end never came",
       {Step{Step::Begin, Value("brightness", 40), 1000, 99}, Other("brightness", 40, 1001),
        Other("brightness", 0, 1001 + timing.ownWindow + 2), Other("contrast", 32, 1001 + timing.ownWindow + 3)}},
  };
  for (const auto& c : cases) {
    ChangeRules rules;
    const std::vector<Decided> decided = Play(rules, c.steps);
    ASSERT_FALSE(decided.empty()) << c.what;
    EXPECT_TRUE(decided.back().decision.putBack) << c.what;
    EXPECT_EQ(decided.back().decision.changedByOthers, (std::vector<std::string>{"brightness", "contrast"})) << c.what;
    EXPECT_TRUE(decided.back().decision.leave.empty()) << c.what;
  }
}

TEST(ChangeRulesTest, AResetWhileTheWindowWritesLeavesTheWindowsControl) {
  ChangeRules rules;
  // The user drags brightness in the window while another program resets
  // contrast and gain: contrast and gain go back, brightness stays as the
  // user set it.
  const std::vector<Decided> decided =
      Play(rules, Join({Own("brightness", 40, 1000, 1001, 1004), {Other("contrast", 32, 1002), Other("gain", 0, 1003)}}));
  ASSERT_EQ(decided.size(), 1u);
  EXPECT_TRUE(decided[0].decision.putBack);
  EXPECT_EQ(decided[0].decision.leave, std::set<std::string>{"brightness"});
  EXPECT_EQ(decided[0].decision.changedByOthers, (std::vector<std::string>{"contrast", "gain"}));
  ASSERT_EQ(decided[0].decision.own.size(), 1u);
  EXPECT_EQ(decided[0].decision.own[0], Value("brightness", 40));
}

TEST(ChangeRulesTest, AWriteOfThisProgramAfterAnothersSingleChangeWins) {
  ChangeRules rules;
  const std::vector<Decided> decided =
      Play(rules, Join({{Other("brightness", 70, 1000)}, Own("brightness", 40, 1100, 1101, 1102)}));
  ASSERT_EQ(decided.size(), 1u);
  EXPECT_TRUE(decided[0].decision.adopt.empty());
  EXPECT_FALSE(decided[0].decision.putBack);
}

TEST(ChangeRulesTest, AControlFoughtOverIsGivenUpUntilTheCameraComesBack) {
  // Another program resets brightness and contrast every two seconds; gain
  // it resets only once.
  std::vector<std::vector<Step>> parts;
  for (int i = 0; i < 6; ++i) {
    parts.push_back({Other("brightness", 0, 1000 + 2000 * i), Other("contrast", 32, 1003 + 2000 * i)});
  }
  parts.push_back({Other("gain", 0, 1006)});
  std::vector<Step> steps = Join(parts);
  std::sort(steps.begin(), steps.end(), [](const Step& a, const Step& b) { return a.at < b.at; });
  ChangeRules rules;
  const std::vector<Decided> decided = Play(rules, steps);
  ASSERT_EQ(decided.size(), 6u);
  // Put back after the first reset and the three that follow it within ten
  // seconds; the fourth change after being put back gives them up.
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_TRUE(decided[i].decision.putBack) << i;
    EXPECT_TRUE(decided[i].decision.givenUp.empty()) << i;
  }
  EXPECT_EQ(decided[4].decision.givenUp, (std::vector<std::string>{"brightness", "contrast"}));
  EXPECT_EQ(decided[4].decision.leave, (std::set<std::string>{"brightness", "contrast"}));
  EXPECT_TRUE(rules.IsGivenUp("brightness"));
  EXPECT_FALSE(rules.IsGivenUp("gain"));
  // Said once: later resets of given-up controls are left alone quietly.
  EXPECT_TRUE(decided[5].decision.givenUp.empty());
  EXPECT_EQ(decided[5].decision.leave, (std::set<std::string>{"brightness", "contrast"}));
  // A single change of a given-up control is not taken as the user's.
  const std::vector<Decided> single = Play(rules, {Other("brightness", 77, 30000)});
  for (const Decided& d : single) EXPECT_TRUE(d.decision.adopt.empty());

  rules.Replugged();
  EXPECT_FALSE(rules.IsGivenUp("brightness"));
  const std::vector<Decided> after = Play(rules, Reset(40000));
  ASSERT_EQ(after.size(), 1u);
  EXPECT_TRUE(after[0].decision.leave.empty());
}

TEST(ChangeRulesTest, ResetsFarApartAreNoFight) {
  std::vector<std::vector<Step>> parts;
  for (int i = 0; i < 8; ++i) parts.push_back(Reset(1000 + 11000 * i));
  ChangeRules rules;
  const std::vector<Decided> decided = Play(rules, Join(parts));
  ASSERT_EQ(decided.size(), 8u);
  for (const Decided& d : decided) {
    EXPECT_TRUE(d.decision.putBack);
    EXPECT_TRUE(d.decision.givenUp.empty());
  }
}

TEST(ChangeRulesTest, ThreeCounterChangesInTenSecondsAreStillNoFight) {
  std::vector<std::vector<Step>> parts;
  for (int i = 0; i < 4; ++i) parts.push_back(Reset(1000 + 3000 * i));
  ChangeRules rules;
  for (const Decided& d : Play(rules, Join(parts))) EXPECT_TRUE(d.decision.givenUp.empty());
  EXPECT_FALSE(rules.IsGivenUp("brightness"));
}

TEST(ChangeRulesTest, AFloodOfReportsStaysBounded) {
  ChangeRules rules;
  for (int i = 0; i < 100000; ++i) {
    rules.OwnWrite(static_cast<std::uint64_t>(i), Value("k" + std::to_string(i % 50), i), i / 100);
    rules.Changed(Value("k" + std::to_string(i % 50), i), i / 100);
  }
  const Decision d = rules.Decide(1000000);
  EXPECT_LE(d.own.size(), 50u);
  EXPECT_FALSE(rules.Deadline());
}

}  // namespace
}  // namespace keeper
