// Live runs as a user has them: a simulated sky through a caster on loopback, recordings, signals.

#include <gmock/gmock.h>

#include "geometry/vector3.h"
#include "support/live_runs.h"

namespace gnx::test {
namespace {

using support::becomes;
using support::CasterOptions;
using support::ChildResult;
using support::freePort;
using support::kDate;
using support::kStart;
using support::pageOf;
using support::Positions;
using support::positionsIn;
using support::Running;
using support::sky;
using support::stream;
using support::TemporaryDirectory;
using support::TestCaster;
using testing::HasSubstr;
using Clock = std::chrono::steady_clock;

constexpr double kSpeed = 40.0;
const std::string kChoices = " --systems GEC --mode static --fix --solution-name solution.csv --quiet";

/// Reads the caster to the end of its stream, then ends the run; it has a second for that.
void runOverCaster(const TestCaster& caster, const std::filesystem::path& out, const std::string& more,
                   double speed = kSpeed) {
  Running live("live --obs '" + caster.url() + "?gga=1' --start " + kDate + " --speed " +
               std::to_string(speed) + kChoices + " --out " + out.string() + more);
  ASSERT_TRUE(becomes(60.0, [&] { return caster.finished(); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  live.signal(SIGTERM);
  EXPECT_EQ(live.await(1.0), 0) << support::readFile(out / "live.log");
}

Positions overFile(const std::filesystem::path& out, const std::string& more = "") {
  const ChildResult run = support::runProgram("live --obs file://" + stream() + "?speed=0 " + kChoices +
                                              " --out " + out.string() + more);
  EXPECT_EQ(run.status, 0) << run.output;
  return positionsIn(out);
}

double apart(const SolutionEpoch& a, const SolutionEpoch& b) { return length(minus(a.xyz, b.xyz)); }

// Both ways the stream is the same, so every epoch is there and the positions are the same.
TEST(Live, ASkyThroughACasterIsThatOfItsFileAndOfItsFiles) {
  const TemporaryDirectory dir;
  TestCaster caster(stream(), kStart, {.version = 2, .speed = kSpeed, .login = "Basic c2VjcmV0OndvcmQ="});
  setenv("GNX_NTRIP_USER", "secret", 1);
  setenv("GNX_NTRIP_PASSWORD", "word", 1);
  runOverCaster(caster, dir.path() / "caster",
                " --json file://" + (dir.path() / "lines.json").string() + " --nmea file://" +
                    (dir.path() / "lines.nmea").string());
  unsetenv("GNX_NTRIP_USER");
  EXPECT_THAT(caster.uploaded(), HasSubstr("$GPGGA,"));
  const Positions there = overFile(dir.path() / "file"), here = positionsIn(dir.path() / "caster");
  ASSERT_EQ(here.size(), there.size());
  for (const auto& [time, epoch] : there) EXPECT_LT(apart(here.at(time), epoch), 2e-3) << formatTime(time);
  EXPECT_EQ(here.rbegin()->second.status, 5);

  const std::string log = support::readFile(dir.path() / "caster" / "live.log");
  EXPECT_THAT(log, testing::Not(HasSubstr("word")));
  EXPECT_THAT(support::readFile(dir.path() / "lines.json"), HasSubstr("\"state\":\"fixed\""));
  EXPECT_THAT(support::readFile(dir.path() / "lines.nmea"), HasSubstr("$GNGST,040"));

  ASSERT_EQ(support::runProgram("replay --obs " + (sky() / "observations.rnx").string() + " --nav " +
                                (sky() / "navigation.rnx").string() + " --ssr " +
                                (sky() / "corrections.ssr").string() +
                                " --systems GEC --interval 1 --mode static --fix --quiet --out " +
                                (dir.path() / "replay").string())
                .status,
            0);
  EXPECT_LT(apart(positionsIn(dir.path() / "replay").rbegin()->second, there.rbegin()->second), 0.01);
}

TEST(Live, DamageAndRestartsOfACasterOfTheFirstVersionCostEpochsAlone) {
  const TemporaryDirectory dir;
  TestCaster caster(stream(), kStart, {.version = 1, .speed = kSpeed, .damaged = 0.05, .restart_s = 120.0});
  runOverCaster(caster, dir.path(), " --record " + (dir.path() / "bytes").string());
  EXPECT_GE(caster.connections(), 3);
  const Positions whole = overFile(dir.path() / "file"), damaged = positionsIn(dir.path());
  EXPECT_GT(damaged.size(), whole.size() * 2 / 5);
  // How many epochs a restart costs depends on the machine, and with them when the integers come.
  const SolutionEpoch &last = damaged.rbegin()->second, &lastOfWhole = whole.rbegin()->second;
  EXPECT_LT(apart(last, lastOfWhole), last.status == 5 && lastOfWhole.status == 5 ? 0.03 : 0.2);
  for (const auto& [time, epoch] : damaged) {
    const auto same = whole.find(time);
    if (epoch.status != 5 || same == whole.end() || same->second.status != 5) continue;
    EXPECT_LT(apart(epoch, same->second), 0.1) << formatTime(time);
  }
  const std::string log = support::readFile(dir.path() / "live.log");
  EXPECT_THAT(log, HasSubstr("bad checksum"));
  EXPECT_THAT(log, HasSubstr("observations were missing for"));

  // What was recorded under all that gives the same digits.
  const std::string played = (dir.path() / "played").string();
  ASSERT_EQ(support::runProgram("live --play " + (dir.path() / "bytes").string() + " --speed 0 " + kChoices +
                                " --solution-name solution.pos --out " + played)
                .status,
            0);
  const Positions again = positionsIn(played);
  ASSERT_EQ(again.size(), damaged.size());
  for (const auto& [time, epoch] : damaged) EXPECT_EQ(again.at(time).xyz, epoch.xyz) << formatTime(time);
}

TEST(Live, TwentyEpochsASecondKeepTheirTimes) {
  const TemporaryDirectory dir;
  const auto fast = dir.path() / "sky";
  ASSERT_EQ(support::runProgram("simulate " + fast.string() + " --date " + kDate +
                                " --hours 0.01 --interval 0.05 --clock-interval 5 --rtcm")
                .status,
            0);
  constexpr double kPace = 5.0;
  TestCaster caster((fast / "stream.rtcm3").string(), kStart, {.speed = kPace});
  runOverCaster(caster, dir.path(),
                " --solution-name solution.pos --json file://" + (dir.path() / "lines.json").string() +
                    " --nmea file://" + (dir.path() / "lines.nmea").string(),
                kPace);
  const Positions positions = positionsIn(dir.path());
  EXPECT_GT(positions.size(), 650U);  // of 720; the first ones come before corrections
  for (auto next = positions.begin(), last = next++; next != positions.end(); last = next++)
    EXPECT_NEAR(next->first - last->first, 0.05, 1e-6) << formatTime(next->first, 3);
  EXPECT_THAT(support::readFile(dir.path() / "solution.pos"), HasSubstr("04:00:30.150"));
  EXPECT_THAT(support::readFile(dir.path() / "lines.json"), HasSubstr("04:00:30.150"));
  EXPECT_THAT(support::readFile(dir.path() / "lines.nmea"), HasSubstr("$GPGGA,040012.15"));
}

TEST(Live, WhatIsNoStreamIsToldInASentence) {
  const TemporaryDirectory dir;
  TestCaster page(stream(), kStart, {.page = true}), locked(stream(), kStart, {.login = "Basic x"}),
      open(stream(), kStart, {});
  const std::pair<std::string, std::string> cases[] = {
      {page.url(), "sends a web page instead of a stream"},
      {locked.url(), "wants a user and a password"},
      {open.url("GROUND"), "has no mountpoint GROUND; it has SKY"},
      {"tcp://127.0.0.1:1", "cannot be reached"},
  };
  for (const auto& [url, sentence] : cases) {
    const auto out = dir.path() / std::to_string(url.size());
    const int port = freePort();
    Running live("live --quiet --obs " + url + " --http " + std::to_string(port) + " --out " + out.string());
    EXPECT_TRUE(becomes(5.0,
                        [&, &told = sentence] {
                          return support::readFile(out / "live.log").find(told) != std::string::npos;
                        }))
        << sentence << support::readFile(out / "live.log");
    EXPECT_THAT(pageOf(port, "/healthz"), HasSubstr("no position yet"));
    live.signal(SIGINT);
    EXPECT_EQ(live.await(1.0), 0);
  }
  EXPECT_THAT(support::runProgram("live --sourcetable " + open.url("")).output,
              HasSubstr("SKY  Sky  RTCM 3"));
  const ChildResult wrong =
      support::runProgram("live --obs ntrip://me:secret@caster/X --out " + dir.path().string());
  EXPECT_EQ(wrong.status, 2);
  EXPECT_THAT(wrong.output, HasSubstr("--credentials"));
  EXPECT_THAT(wrong.output, testing::Not(HasSubstr("secret")));
}

// A run goes on with the next source of corrections, and takes up what a configuration has anew.
TEST(Live, AnotherSourceTakesOverAndAConfigurationIsReadAgain) {
  const TemporaryDirectory dir;
  TestCaster observations(stream(), kStart, {.speed = 20.0}), second(stream(), kStart, {.speed = 20.0});
  auto first = std::make_unique<TestCaster>(stream(), kStart, CasterOptions{.speed = 20.0});
  const auto config = [&](const std::string& json) {
    return dir.write(
        "live.json",
        "{\"obs\": \"" + observations.url() + "\", \"ssr\": [\"" + first->url() + "?silence=0\", \"" +
            second.url() + "?silence=0\"], \"systems\": \"GEC\", " +
            "\"fix\": true, \"solution-name\": \"solution.csv\", \"quiet\": true, \"json\": \"file://" +
            (dir.path() / json).string() + "\"}");
  };
  const auto file = config("before.json");
  const int port = freePort();
  Running live("live --http " + std::to_string(port) + " --config " + file + " --start " + kDate +
               " --speed 20 --out " + dir.path().string());
  const auto log = [&] { return support::readFile(dir.path() / "live.log"); };
  ASSERT_TRUE(becomes(20.0, [&] { return log().find("there are positions") != std::string::npos; })) << log();
  first.reset();
  EXPECT_TRUE(becomes(3.0, [&] {
    return log().find("corrections are taken from ssr2 now") != std::string::npos;
  })) << log();
  first = std::make_unique<TestCaster>(stream(), kStart, CasterOptions{.speed = 20.0});
  dir.write("live.json", "{\"obs\": \"" + observations.url() + "\", \"speeed\": 1}");
  live.signal(SIGHUP);
  EXPECT_TRUE(becomes(3.0, [&] { return log().find("the choices were not taken") != std::string::npos; }))
      << log();
  config("behind.json");
  live.signal(SIGHUP);
  EXPECT_TRUE(becomes(5.0, [&] { return !support::readFile(dir.path() / "behind.json").empty(); })) << log();

  EXPECT_THAT(pageOf(port, "/healthz"), HasSubstr("200 OK"));
  EXPECT_THAT(pageOf(port, "/solution.json?x=1"), HasSubstr("\"position_m\":["));
  const std::string metrics = pageOf(port, "/metrics");
  EXPECT_THAT(metrics, HasSubstr("\ngnx_source_changes_total 1\n"));
  EXPECT_THAT(metrics, HasSubstr("\ngnx_source_connected{source=\"ssr2\"} 1\n"));
  EXPECT_THAT(pageOf(port, "/etc/passwd"), HasSubstr("404"));
  EXPECT_THAT(pageOf(port, "/healthz", "POST"), HasSubstr("405"));
  EXPECT_THAT(pageOf(port, "healthz"), HasSubstr("400"));
  EXPECT_EQ(pageOf(port, "/metrics", "HEAD").find("gnx_"), std::string::npos);

  const pid_t worker = live.worker();
  ASSERT_GT(worker, 0);
  kill(worker, SIGKILL);
  EXPECT_TRUE(becomes(5.0, [&] { return live.worker() > 0 && live.worker() != worker; })) << log();
  EXPECT_THAT(log(), HasSubstr("ended by signal 9"));
  const std::size_t before = positionsIn(dir.path()).size();
  EXPECT_TRUE(becomes(5.0, [&] { return positionsIn(dir.path()).size() > before + 5; })) << log();

  live.signal(SIGTERM);
  EXPECT_EQ(live.await(1.0), 0);
}

// Killed from outside, the worker first and then everything, and started again: fixed as soon as biases are
// there.
TEST(Live, ARunThatIsKilledGoesOnWithWhatItKnew) {
  constexpr double kPace = 20.0;
  const TemporaryDirectory dir;
  TestCaster caster(stream(), kStart, {.speed = kPace});
  const auto begun = Clock::now();
  const auto present = [&] {
    return kStart + kPace * std::chrono::duration<double>(Clock::now() - begun).count();
  };
  const auto start = [&] {
    std::string now = formatTime(present());
    now[now.find(' ')] = 'T';
    return std::make_unique<Running>("live --obs '" + caster.url() + "?silence=0' --start '" + now +
                                     "' --speed " + std::to_string(kPace) + kChoices + " --out " +
                                     dir.path().string());
  };
  const auto told = [&](const std::string& sentence) {
    const std::string log = support::readFile(dir.path() / "live.log");
    int n = 0;
    for (std::size_t at = log.find(sentence); at != std::string::npos; at = log.find(sentence, at + 1)) ++n;
    return n;
  };
  const auto fixedAfter = [&](const GpsTime& t, double seconds) {
    return becomes(seconds, [&] {
      if (told("there are positions") == 0) return false;
      const Positions all = positionsIn(dir.path());
      return !all.empty() && t < all.rbegin()->first && all.rbegin()->second.status == 5;
    });
  };
  auto live = start();
  ASSERT_TRUE(fixedAfter(kStart + 240.0, 25.0)) << support::readFile(dir.path() / "live.log");

  const pid_t worker = live->worker();
  ASSERT_GT(worker, 0);
  kill(worker, SIGKILL);
  EXPECT_TRUE(becomes(5.0, [&] { return told("the run goes on where") == 1; }))
      << support::readFile(dir.path() / "live.log");
  EXPECT_TRUE(fixedAfter(present(), 3.0));

  live.reset();
  const GpsTime killed = present();
  live = start();
  EXPECT_TRUE(becomes(5.0, [&] { return told("the run goes on where") == 2; }))
      << support::readFile(dir.path() / "live.log");
  EXPECT_TRUE(fixedAfter(killed + 10.0, 4.0));
  live->signal(SIGTERM);
  EXPECT_EQ(live->await(1.0), 0);
  const SolutionEpoch last = overFile(dir.path() / "file").rbegin()->second;
  for (const auto& [time, epoch] : positionsIn(dir.path()))
    if (time > killed && epoch.status == 5) {
      EXPECT_LT(apart(epoch, last), 0.03) << formatTime(time);
    }
}

}  // namespace
}  // namespace gnx::test
