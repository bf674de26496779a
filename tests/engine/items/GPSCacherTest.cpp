/*
 * Tests the look-up of place names for items with GPS positions. CacheGPSLocations sends the
 * positions of unfetched items to the server set in Config, several to a query. It stores city,
 * state and country names, or an error code, on each item. The global GeoFailureCount stops
 * queries after repeated bad answers and is reset around every test. TGeoServer is a loopback HTTP
 * server that names positions "City N" in order or sends a canned reply, and it records each
 * request target.
 */
#include "engine/items/GPSCacher.h"

#include "common/LoopbackServer.h"
#include "engine/batch/BatchRunnerFixture.h"
#include "engine/methods/MethodNewName.h"
#include "engine/tags/TagParser.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using testenv::TLoopbackConnection;
using testenv::TLoopbackServer;

// The number of positions a query carries.
size_t PositionCount(const std::string& Target)
{
  // Positions follow "xy=" and are split by ";", so "/geo?xy=1,1;2,2" holds 2; a target without
  // "xy=" holds none.
  const size_t xy = Target.find("xy=");
  if (xy == std::string::npos) return 0;
  return 1 + static_cast<size_t>(std::count(Target.begin() + static_cast<ptrdiff_t>(xy), Target.end(), ';'));
}

// A geocoding service that names every position it is sent "City N", N counting from 1 over
// all queries, unless the test gives it a canned answer.
class TGeoServer {
public:
  TGeoServer()
    : Server([this](const std::string& Target, TLoopbackConnection& C) {
        // A canned reply replaces the numbering and leaves Named untouched.
        if (Canned) return Canned(C);
        std::string body = "[";
        // Named runs over all default replies, so the second query of 70 starts at "City 71".
        for (size_t i = 0; i < PositionCount(Target); ++i)
          body += std::string(i ? "," : "") + R"({"city":"City )" + std::to_string(++Named) +
                  R"(","state":"State","state_short":"ST","country":"Land","country_short":"LA"})";
        C.Send(TLoopbackServer::Response(200, body + "]"));
      })
  {
  }
  std::function<void(TLoopbackConnection&)> Canned;
  int Named = 0;
  // Declared last so that Canned and Named exist before the server that calls the lambda is built.
  TLoopbackServer Server;
};

void Locate(TRenInfo& Item, double Latitude, double Longitude)
{
  // Signed degrees are stored as a size and a letter: -1.25 becomes 1.25 W.
  Item.GpsExists = true;
  Item.GpsLatitudeDegrees = std::abs(Latitude);
  Item.GpsLatitudeDirection = Latitude < 0 ? "S" : "N";
  Item.GpsLongitudeDegrees = std::abs(Longitude);
  Item.GpsLongitudeDirection = Longitude < 0 ? "W" : "E";
}

class GPSCacherTest : public SettingsFixture {
protected:
  void SetUp() override
  {
    SettingsFixture::SetUp();
    GeoFailureCount = 0;
    Config.ImageGpsGeoServer = Geo.Server.Url("/");
  }
  void TearDown() override
  {
    GeoFailureCount = 0;
    SettingsFixture::TearDown();
  }
  TRenInfoList MakeItems(size_t Count)
  {
    TRenInfoList list;
    for (size_t i = 0; i < Count; ++i) {
      Items.push_back(std::make_unique<TRenInfo>("/p/" + std::to_string(i) + ".jpg", true));
      // Each item gets its own latitude, 50.00, 50.01 and so on, at longitude -1.25.
      Locate(*Items.back(), 50 + static_cast<double>(i) / 100, -1.25);
      list.push_back(Items.back().get());
    }
    return list;
  }
  static void Fetch(const TRenInfoList& List) { CacheGPSLocations(List); }

  TGeoServer Geo;
  std::vector<std::unique_ptr<TRenInfo>> Items;
};

TEST_F(GPSCacherTest, ServerAddresses)
{
  struct Row {
    const char* setting;
    const char* base;
  } rows[] = {
      {"", ""},
      {"https://geo.example.org", "https://geo.example.org/"},
      {"  https://geo.example.org/api/ ", "https://geo.example.org/api/"},
      {"HTTPS://Geo.Example.org/", "HTTPS://Geo.Example.org/"},
      {"http://geo.example.org/", ""},
      {"http://127.0.0.1:8080/x", "http://127.0.0.1:8080/x/"},
      {"http://localhost/", "http://localhost/"},
      {"http://[::1]:9/", "http://[::1]:9/"},
      {"http://127.0.0.1@geo.example.org/", ""},
      {"http://127.0.0.1.example.org/", ""},
      {"ftp://geo.example.org/", ""},
      {"https://geo.example.org/?key=1", ""},
      {"https://", ""},
      {"geo.example.org", ""},
  };
  for (const Row& r : rows) {
    Config.ImageGpsGeoServer = r.setting;
    EXPECT_EQ(GeoServerBase(), r.base) << r.setting;
  }
}

TEST_F(GPSCacherTest, PositionsGoSeventyAQuery)
{
  // 150 positions go as 70, 70 and 10. The duplicate at index 1 still takes its own slot, and
  // positions are written with four decimals.
  TRenInfoList list = MakeItems(150);
  Locate(*list[1], 50, -1.25); // the same position as the first: sent twice
  Fetch(list);
  const std::vector<std::string> requests = Geo.Server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(PositionCount(requests[0]), 70u);
  EXPECT_EQ(PositionCount(requests[1]), 70u);
  EXPECT_EQ(PositionCount(requests[2]), 10u);
  EXPECT_EQ(requests[0].substr(0, 40), "/geo?xy=50.0000,-1.2500;50.0000,-1.2500;");
  EXPECT_EQ(list[0]->GpsCity(), "City 1");
  EXPECT_EQ(list[149]->GpsCity(), "City 150");
  EXPECT_EQ(list[149]->GpsStateShort(), "ST");
  EXPECT_EQ(list[149]->GpsCountryShort(), "LA");
  EXPECT_TRUE(list[149]->GpsLocationFetched);
  EXPECT_EQ(list[149]->ErrorCode(), 100);

  // Every item is now marked fetched, so the second call sends nothing.
  Fetch(list);
  EXPECT_EQ(Geo.Server.Requests().size(), 3u) << "names once fetched stay";
}

TEST_F(GPSCacherTest, ThePopulationPart)
{
  // A minimum of 5000 adds "population=4999" before the positions; at 1000 the query carries no
  // population part.
  struct Row {
    int32_t population;
    const char* start;
  } rows[] = {{5000, "/geo?population=4999&xy=50.0000,"}, {1000, "/geo?xy=50.0000,"}};
  for (const Row& r : rows) {
    Config.ImageGpsPopulationMin = r.population;
    Items.clear();
    Fetch(MakeItems(1));
    ASSERT_FALSE(Geo.Server.Requests().empty());
    EXPECT_EQ(Geo.Server.Requests().back().rfind(r.start, 0), 0u) << Geo.Server.Requests().back();
  }
}

TEST_F(GPSCacherTest, AnswersAndTheirStatuses)
{
  // Padding a valid reply with 10 MiB of blanks makes it too large to accept.
  const std::string tenMiB(10u << 20, ' ');
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // Each row answers two items. An array with fewer places than positions gives 120 without
  // counting a failure. A body that is not an array of well-formed objects gives 119, marks the
  // items fetched and counts one failure. An error status, an oversized body, a redirect or no
  // reply gives 119 but leaves the items unfetched and the count at 0, so a later run may ask
  // again. GpsLocationStatus keeps the code only for fetched items whose code is not 100.
  struct Row {
    const char* name;
    std::function<void(TLoopbackConnection&)> answer;
    int status;
    bool fetched;
    int failures;
    const char* city;
  } rows[] = {
      {"too few places", [](auto& C) { C.Send(TLoopbackServer::Response(200, "[]")); }, 120, true, 0, ""},
      {"an object", [](auto& C) { C.Send(TLoopbackServer::Response(200, "{}")); }, 119, true, 1, ""},
      {"not JSON", [](auto& C) { C.Send(TLoopbackServer::Response(200, "nope")); }, 119, true, 1, ""},
      {"places that are not objects", [](auto& C) { C.Send(TLoopbackServer::Response(200, "[1,2]")); }, 119, true,
       1, ""},
      {"not UTF-8", [](auto& C) { C.Send(TLoopbackServer::Response(200, "[{\"city\":\"M\xFCnchen\"},{}]")); }, 119,
       true, 1, ""},
      // Nesting beyond the limit of the program's own files is not the expected JSON.
      {"nested 100,000 levels deep", [&](auto& C) { C.Send(TLoopbackServer::Response(200, deep)); }, 119, true, 1, ""},
      {"a place nested 100,000 levels deep",
       [&](auto& C) { C.Send(TLoopbackServer::Response(200, R"([{"city":"Oslo","more":)" + deep + "},{}]")); }, 119,
       true, 1, ""},
      {"server error", [](auto& C) { C.Send(TLoopbackServer::Response(500, "[{},{}]")); }, 119, false, 0, ""},
      {"10 MiB", [&](auto& C) { C.Send(TLoopbackServer::Response(200, "[{},{}]" + tenMiB)); }, 119, false, 0, ""},
      {"a redirect", [](auto& C) { C.Send(TLoopbackServer::Response(302, "", "Location: /geo?xy=1,1;2,2\r\n")); },
       119, false, 0, ""},
      {"nothing", [](auto&) {}, 119, false, 0, ""},
      {"names with control characters and a part missing",
       [](auto& C) {
         C.Send(TLoopbackServer::Response(200, R"([{"city":"Ber\u0001gen\n","state":7},{"city":"Oslo"}])"));
       },
       100, true, 0, "Bergen"},
  };
  for (const Row& r : rows) {
    GeoFailureCount = 0;
    Items.clear();
    Geo.Canned = r.answer;
    TRenInfoList list = MakeItems(2);
    Fetch(list);
    for (const TRenInfo* item : list) {
      EXPECT_EQ(item->ErrorCode(), r.status) << r.name;
      EXPECT_EQ(item->GpsLocationFetched, r.fetched) << r.name;
      EXPECT_EQ(item->GpsLocationStatus, r.fetched && r.status != 100 ? r.status : 0) << r.name;
    }
    EXPECT_EQ(GeoFailureCount, r.failures) << r.name;
    EXPECT_EQ(list[0]->GpsCity(), r.city) << r.name;
    EXPECT_EQ(list[0]->GpsState(), "") << r.name;
  }
}

TEST_F(GPSCacherTest, PlaceNamesAreCutAtAHundredBytesBetweenCharacters)
{
  std::string umlauts;
  for (int i = 0; i < 75; ++i) umlauts += "\xC3\xA4";
  Geo.Canned = [&](TLoopbackConnection& C) { C.Send(TLoopbackServer::Response(200, "[{\"city\":\"x" + umlauts + "\"}]")); };
  TRenInfoList list = MakeItems(1);
  Fetch(list);
  // "x" and 75 two-byte letters make 151 bytes. A cut at 100 would split the 50th letter, so the
  // name stops at 99 bytes: "x" and 49 letters.
  EXPECT_EQ(list[0]->GpsCity(), "x" + umlauts.substr(0, 98));
}

TEST_F(GPSCacherTest, AfterTenFailuresNoMoreQueries)
{
  // With ten failures already counted, no request is sent and every item gets 119, marked fetched.
  GeoFailureCount = 10;
  TRenInfoList list = MakeItems(3);
  Fetch(list);
  EXPECT_TRUE(Geo.Server.Requests().empty());
  for (const TRenInfo* item : list) {
    EXPECT_EQ(item->ErrorCode(), 119);
    EXPECT_TRUE(item->GpsLocationFetched);
  }
}

// ---- Place names in runs ----

class GPSRunTest : public BatchRunnerFixture {
protected:
  void SetUp() override
  {
    BatchRunnerFixture::SetUp();
    GeoFailureCount = 0;
    Config.ImageGpsGeoServer = Geo.Server.Url("/");
    mask.Mask = "<GPS City>_<Name>";
    runner.Methods = {&mask};
  }
  void TearDown() override
  {
    GeoFailureCount = 0;
    // The runs change the global tag parser, so a fresh one is put back.
    TagParser = TTagParser();
    BatchRunnerFixture::TearDown();
  }
  void AddPhotos(int Count)
  {
    for (int i = 0; i < Count; ++i) {
      const std::string name = "p" + std::to_string(i) + ".jpg";
      AddFiles({name.c_str()});
      Locate(Item(name), 60 + i / 100.0, 5.3);
    }
  }

  TGeoServer Geo;
  TBatchMethodNewName mask;
};

TEST_F(GPSRunTest, NamesFillAPreviewAndABatch)
{
  // The preview fetches the names and the real run reuses them, so one request serves both. The
  // photo without a position gets an empty city and becomes "_plain.jpg".
  AddPhotos(2);
  AddFiles({"plain.jpg"});
  runner.Execute(true);
  EXPECT_EQ(Item("p0.jpg").NewName, "City 1_p0.jpg");
  EXPECT_EQ(Item("p1.jpg").NewName, "City 2_p1.jpg");
  EXPECT_EQ(Item("plain.jpg").ErrorCode(), 122) << "no position: marked, still renamable";
  runner.Execute(false);
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"City 1_p0.jpg", "City 2_p1.jpg", "_plain.jpg"}));
  EXPECT_EQ(Geo.Server.Requests().size(), 1u);
}

TEST_F(GPSRunTest, AFailedPreviewStillFailsTheBatch)
{
  AddPhotos(2);
  Geo.Canned = [](TLoopbackConnection& C) { C.Send(TLoopbackServer::Response(200, "{}")); };
  // The bad answer marks both items fetched with 119, so the real run sends nothing new and
  // renames neither file.
  runner.Execute(true);
  EXPECT_EQ(Statuses(), (std::vector<int>{119, 119}));
  runner.Execute(false);
  EXPECT_EQ(Statuses(), (std::vector<int>{119, 119}));
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"p0.jpg", "p1.jpg"})) << "nothing renamed to empty names";
  EXPECT_EQ(Geo.Server.Requests().size(), 1u);
}

TEST_F(GPSRunTest, NoAnswerAsksOncePerRun)
{
  AddPhotos(100);
  // The 500 reply leaves the items unfetched. The canned reply does not advance the numbering, so
  // the next run's 2 queries (70 and 30) name p99 "City 100".
  Geo.Canned = [](TLoopbackConnection& C) { C.Send(TLoopbackServer::Response(500, "")); };
  runner.Execute(true);
  EXPECT_EQ(Geo.Server.Requests().size(), 1u) << "the first query failed; the run sends no more";
  for (int code : Statuses()) EXPECT_EQ(code, 119);
  Geo.Canned = nullptr;
  runner.Execute(true);
  EXPECT_EQ(Geo.Server.Requests().size(), 3u) << "the next run asks again";
  EXPECT_EQ(Item("p99.jpg").NewName, "City 100_p99.jpg");
  EXPECT_EQ(Item("p99.jpg").ErrorCode(), 100);
}

TEST_F(GPSRunTest, WithoutAServerNothingIsSent)
{
  AddPhotos(2);
  // With no server set, each item gets 119 with a message but no failure is counted, so setting
  // the server lets the next run name them.
  Config.ImageGpsGeoServer.clear();
  runner.Execute(true);
  EXPECT_TRUE(Geo.Server.Requests().empty());
  EXPECT_EQ(Item("p0.jpg").ErrorCode(), 119);
  EXPECT_EQ(Item("p0.jpg").ErrorMessage, "No geo server is set");
  EXPECT_EQ(GeoFailureCount, 0);
  Config.ImageGpsGeoServer = Geo.Server.Url("/");
  runner.Execute(true);
  EXPECT_EQ(Item("p0.jpg").NewName, "City 1_p0.jpg");
}

} // namespace
