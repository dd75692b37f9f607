// What is said to casters and to the user about URLs, configurations and recordings.

#include <gmock/gmock.h>

#include "gnx/error.h"
#include "live/live_options.h"
#include "live/source_plan.h"
#include "ntrip/protocol.h"
#include "record/recording.h"
#include "support/files.h"
#include "support/rtcm_streams.h"

namespace gnx {
namespace {

using support::bytesOf;
using testing::HasSubstr;

/// The content that an answer carries, fed in pieces.
std::string contentOf(NtripReader& reader, const std::string& answer, std::size_t piece) {
  std::vector<std::uint8_t> content;
  for (std::size_t at = 0; at < answer.size(); at += piece)
    reader.take(bytesOf(answer.substr(at, piece)), content);
  return {content.begin(), content.end()};
}

TEST(Ntrip, AnswersOfBothVersionsGiveTheirContentWhereverTheyAreCut) {
  const std::string v2 = "HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\nTransfer-Encoding: chunked\r\n\r\n";
  const std::pair<std::string, std::string> streams[] = {
      {"ICY 200 OK\r\n\r\n\xD3 stream", "\xD3 stream"},
      {"ICY 200 OK\r\n\xD3 stream", "\xD3 stream"},
      {"ICY 200 OK\r\nServer: old\r\n\r\n\xD3 stream", "\xD3 stream"},
      {"HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\n\r\n\xD3 stream", "\xD3 stream"},
      {v2 + "4;x=1\r\n\xD3 st\r\n4\r\nream\r\n0\r\n\r\n", "\xD3 stream"},
  };
  for (const auto& [answer, content] : streams) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, answer.size()}) {
      NtripReader reader;
      EXPECT_EQ(contentOf(reader, answer, piece), content) << answer << piece;
      EXPECT_EQ(reader.answer(), NtripAnswer::stream);
    }
  }
  const std::pair<std::string, std::string> refusals[] = {
      {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html>", "web page"},
      {"<!DOCTYPE html><html>", "web page"},
      {"ERROR - Bad Password\r\n\r\n", "answers with 'ERROR - Bad Password'"},
      {"HTTP/1.0 401 Unauthorized\r\n\r\n", "a user and a password"},
      {"HTTP/1.1 503 Busy\r\n\r\n", "refuses with 'HTTP/1.1 503 Busy'"},
      {v2 + "zz\r\n", "chunks that are damaged"},
      {std::string(20000, 'x'), "no head"},
  };
  for (const auto& [answer, sentence] : refusals) {
    NtripReader reader;
    contentOf(reader, answer, 7);
    EXPECT_EQ(reader.answer(), NtripAnswer::refused) << answer.substr(0, 60);
    EXPECT_THAT(reader.refusal(), HasSubstr(sentence));
  }
  NtripReader table;
  const auto streamsOf = mountpointsOf(contentOf(
      table, "SOURCETABLE 200 OK\r\n\r\nCAS;x\r\nSTR;ABC;Town;RTCM 3.2;1077;2;GPS;NET;DEU;\r\nSTR;cut\r\n",
      5));
  EXPECT_EQ(table.answer(), NtripAnswer::table);
  ASSERT_EQ(streamsOf.size(), 1U);
  EXPECT_EQ(streamsOf[0].name + streamsOf[0].format + streamsOf[0].country, "ABCRTCM 3.2DEU");
}

TEST(Ntrip, RequestsCarryLoginAndPositionAsTheirVersionWantsThem) {
  const StreamUrl url = parseStreamUrl("ntrip://[::1]/MOUNT?gga=10");
  EXPECT_EQ(url.host + std::to_string(url.port), "::12101");
  const std::string second = ntripRequest(url, Login{"Aladdin", "open sesame"}, 2, "$GPGGA");
  EXPECT_THAT(second, HasSubstr("GET /MOUNT HTTP/1.1\r\nHost: ::1:2101\r\nNtrip-Version: Ntrip/2.0\r\n"));
  EXPECT_THAT(second, HasSubstr("Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==\r\n"));  // RFC 7617
  EXPECT_THAT(second, HasSubstr("Ntrip-GGA: $GPGGA\r\n"));
  EXPECT_THAT(ntripRequest(url, std::nullopt, 1, "$GPGGA"),
              testing::StartsWith("GET /MOUNT HTTP/1.0\r\nUser-Agent"));

  const support::TemporaryDirectory dir;
  const auto file = dir.write("login", "# casters\nhost user one\nhost:2101/MOUNT user two\n");
  EXPECT_THROW(Credentials{file}, InputError) << "others may read it";
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  const Credentials logins(file);
  EXPECT_EQ(logins.of(parseStreamUrl("ntrip://host/MOUNT"))->password, "two");
  EXPECT_EQ(logins.of(parseStreamUrl("ntrip://host:80/MOUNT"))->password, "one");
}

TEST(LiveChoices, WrongUrlsAndConfigurationsAreRefusedWithASentence) {
  const std::pair<const char*, const char*> urls[] = {
      {"ftp://host/x", "of no kind"},        {"tcp://host", "names no port"},
      {"tcp://:99", "names no host"},        {"ntrip://h/M?speed=3", "knows gga, silence, version"},
      {"serial://", "names no file"},        {"file:///x?speed=fast", "no number behind speed="},
      {"tcp://host:70000", "names no port"},
  };
  for (const auto& [url, sentence] : urls) {
    try {
      parseStreamUrl(url);
      ADD_FAILURE() << url;
    } catch (const UsageError& e) {
      EXPECT_THAT(e.what(), HasSubstr(sentence));
    }
  }
  EXPECT_EQ(wordsOfJson(R"({"fix": true, "obs": ["a", "b"], "quiet": false, "wait": 2.5})", "f"),
            (std::vector<std::string>{"--fix", "--obs=a", "--obs=b", "--wait=2.5"}));
  for (const char* text : {"", "[1]", "{\"obs\": {}}", "{\"obs\": [[1]]}", "{\"obs\" 1}"})
    EXPECT_THROW(wordsOfJson(text, "f"), InputError) << text;
}

TEST(LiveChoices, AUrlIsReadOnceWhateverIsTakenFromIt) {
  LiveRunOptions options;
  options.obs = {"tcp://a:1", "tcp://b:1"};
  options.ssr = {"tcp://c:1", "tcp://a:1"};
  const auto plan = planSources(options);
  ASSERT_EQ(plan.size(), 3U);
  EXPECT_EQ(plan[0].source.roles, 7) << "everything";
  EXPECT_EQ(plan[1].source.roles, 3);
  EXPECT_EQ(plan[2].source.name, "ssr");
}

// A process that is killed leaves a recording whose last piece is not whole.
TEST(Recording, ComesBackAsItWasUpToWhereItBreaksOff) {
  const support::TemporaryDirectory dir;
  const auto folder = dir.path() / "recording";
  const GpsTime t = fromWeek(2400, 100.25);
  {
    RecordingWriter writer(folder);
    writer.begin(0, {"obs", 3, 0}, t);
    writer.write({0, t, bytesOf("first")});
    writer.write({-1, t + 0.5, {}});
    writer.end(0, t + 1.0);
    writer.begin(1, {"obs", 3, 0}, t + 1.0);
    writer.write({1, t + 2.0, bytesOf("second")});
    writer.write({1, t + 3.0, bytesOf("third")});
  }
  EXPECT_THROW(RecordingWriter{folder}, InputError) << "is not overwritten";
  std::filesystem::resize_file(folder / "obs-1.bytes", 8);
  RecordingReader reader(folder);
  std::string seen;
  for (RecordedEvent e; reader.next(e);)
    seen += std::to_string(static_cast<int>(e.kind)) + e.source.name + std::to_string(e.arrival.source) +
            std::string(e.arrival.bytes.begin(), e.arrival.bytes.end()) +
            formatTime(e.arrival.time, 2).substr(17) + " ";
  EXPECT_EQ(seen, "1obs040.25 0obs0first40.25 0obs-140.75 2obs041.25 1obs-1141.25 0obs-11second42.25 ");
  dir.write("recording/arrivals.csv", "gpst_ms,source,bytes,event,name,roles,rank\n1,0,begin\n");
  RecordingReader damaged(folder);
  RecordedEvent e;
  EXPECT_THROW(damaged.next(e), InputError);
}

}  // namespace
}  // namespace gnx
