// The music loops on the virtual clock while the sound device's clock drifts from the timers': a track
// ends on either side of the 220-s repeat, and the music is never silent for more than a second between
// plays, nor is a playing track cut short by the repeat.
#include "platform/toolkit/music_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "game_fixture.h"

namespace rotorix::testing {
namespace {

using platform::MusicLoop;
using platform::PlayingTrack;
using platform::TTimer;

// What a run of the music did: each track's start and end on the timers' clock, and whether a track was
// replaced or stopped before its end.
struct Plays {
  struct Play {
    std::int64_t start, end;
  };
  std::vector<Play> plays;
  int cut = 0;

  std::int64_t LongestSilence(std::int64_t until) const {
    std::int64_t longest = 0;
    for (std::size_t i = 0; i < plays.size(); ++i) {
      const std::int64_t next = i + 1 < plays.size() ? plays[i + 1].start : until;
      longest = std::max(longest, std::min(next, until) - plays[i].end);
    }
    return longest;
  }
};

// A track played on a sound device whose clock runs `rate` times as fast as the timers' one.
class DriftingTrack final : public PlayingTrack {
 public:
  DriftingTrack(platform::Clock& clock, Plays& plays, std::int64_t lengthMs, double rate)
      : clock_(clock), plays_(plays), index_(plays.plays.size()) {
    const std::int64_t start = clock.NowMs();
    plays.plays.push_back({start, start + static_cast<std::int64_t>(static_cast<double>(lengthMs) / rate)});
  }
  ~DriftingTrack() override {
    if (!Finished()) ++plays_.cut;
  }
  bool Finished() const override { return clock_.NowMs() >= plays_.plays[index_].end; }

 private:
  platform::Clock& clock_;
  Plays& plays_;
  std::size_t index_;
};

struct LoopCase {
  std::int64_t lengthMs;
  double rate;
  std::int64_t startMs;  // when the music starts (after the intro, or at once without it)
};

TEST(MusicLoop, NeverSilentForASecondAndNeverCutShortHoweverTheClocksDrift) {
  constexpr std::int64_t kRunMs = 600'000;
  for (const std::int64_t length : {219'100, 220'000, 30'000, 400'000}) {
    for (const double rate : {0.97, 0.99, 0.999, 1.0, 1.001, 1.01, 1.03}) {
      for (const std::int64_t startAt : {0, 2'500, 36'000}) {
        SCOPED_TRACE(::testing::Message() << length << " ms track at rate " << rate << ", from " << startAt);
        Platform p;
        Plays plays;
        MusicLoop music(*p.app,
                        [&] { return std::make_unique<DriftingTrack>(p.clock, plays, length, rate); });
        TTimer repeat(*p.app, "", 220'000, [&] { music.Play(); });
        p.RunFor(startAt);
        repeat.SetEnabled(true);
        music.Play();
        p.RunUntil(startAt + kRunMs);

        ASSERT_FALSE(plays.plays.empty());
        EXPECT_EQ(plays.plays.front().start, startAt);
        EXPECT_LE(plays.LongestSilence(startAt + kRunMs), 1000);
        EXPECT_LE(plays.LongestSilence(startAt + kRunMs), MusicLoop::kWatchMs);
        EXPECT_EQ(plays.cut, 0) << "a playing track was started again";
      }
    }
  }
}

TEST(MusicLoop, StopEndsTheLoopUntilTheNextPlay) {
  Platform p;
  Plays plays;
  MusicLoop music(*p.app, [&] { return std::make_unique<DriftingTrack>(p.clock, plays, 10'000, 1.0); });
  music.Play();
  p.RunFor(5'000);
  music.Stop();
  EXPECT_EQ(plays.cut, 1);
  EXPECT_FALSE(music.Playing());
  p.RunFor(60'000);
  EXPECT_EQ(plays.plays.size(), 1u);
  music.Play();
  EXPECT_TRUE(music.Playing());
  EXPECT_EQ(plays.plays.size(), 2u);
}

// A file that stops decoding at once, or cannot start at all, is not opened again ten times a second: it
// waits for the next Play.
TEST(MusicLoop, ATrackThatPlaysNothingIsNotStartedAgainByTheWatch) {
  for (const bool starts : {true, false}) {
    SCOPED_TRACE(starts ? "ends at once" : "cannot start");
    Platform p;
    Plays plays;
    int attempts = 0;
    MusicLoop music(*p.app, [&]() -> std::unique_ptr<PlayingTrack> {
      ++attempts;
      if (!starts) return nullptr;
      return std::make_unique<DriftingTrack>(p.clock, plays, 0, 1.0);
    });
    music.Play();
    p.RunFor(60'000);
    EXPECT_EQ(attempts, 1);
    music.Play();
    EXPECT_EQ(attempts, 2);
  }
}

}  // namespace
}  // namespace rotorix::testing
