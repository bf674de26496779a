/*
 * Tests the Script method, which runs a user's JavaScript body once per item in the QuickJS engine
 * and makes the returned text part of the new name. The fixture creates items under "/p/", runs
 * the method and reads the names back with " #status" added where the status is not 100. A failed
 * run shows up as 124 on every item, with text in ScriptError; logs go to ScriptLogLines and to
 * each item's ScriptLog. Time limits are driven by a fake clock set through ScriptClock, and quit
 * requests through ScriptQuitRequested; the fixture puts both back after each test.
 */
#include "engine/methods/MethodScript.h"
#include "engine/methods/MethodScriptQuickJS.h"
#include "engine/methods/MethodTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using json = nlohmann::ordered_json;

namespace {

using Names = std::vector<std::string>;

// A clock the tests move by hand: each reading advances it by Step microseconds.
int64_t FakeNow = 0;
// With FakeStep at 0 the clock stands still, and only tags and callbacks that add to FakeNow move
// it.
int64_t FakeStep = 0;
// Each call adds the step before returning, so how far time moves depends on how often the engine
// reads the clock.
int64_t FakeClock()
{
  return FakeNow += FakeStep;
}

// Tags that stand for slow work and for a quit request arriving while a script runs.
int Ticks = 0;
bool QuitAsked = false;
// Installed as ScriptQuitRequested. It reports the flag that the "quit" tag sets.
bool QuitAskedCheck()
{
  return QuitAsked;
}
// Registers two tags on the global TagParser. They stay registered for the rest of the test
// binary.
void AddTestTags()
{
  // A tenth of a second on the fake clock.
  TagParser.AddTag(
      "tick",
      [](TTagParser&, std::string& Value, const TTagParams&, int32_t, TRenInfo&) {
        ++Ticks;
        // 100 ms per tick: against a 3010 ms limit, 30 ticks reach 3000 ms and the 31st reaches
        // 3100 ms and crosses it.
        FakeNow += 100 * 1000;
        Value = "t";
      },
      false);
  TagParser.AddTag(
      "quit",
      [](TTagParser&, std::string& Value, const TTagParams&, int32_t, TRenInfo&) {
        QuitAsked = true;
        Value = "q";
      },
      false);
}

// A stop by the time limit writes this line and a stop by a quit request does not, which is how
// the tests tell the two apart.
bool HasTimeoutLine()
{
  for (const std::string& line : ScriptLogLines)
    if (line.starts_with("Script timeout: Running time: ")) return true;
  return false;
}

class MethodScriptTest : public MethodTest {
protected:
  void SetUp() override
  {
    MethodTest::SetUp();
    ScriptClock = &SteadyScriptClock;
  }
  void TearDown() override
  {
    // Tests swap the clock and the quit check. Without restoring them here, a later test would run
    // against the fake clock or a leftover quit flag.
    ScriptClock = &SteadyScriptClock;
    ScriptQuitRequested = nullptr;
    QuitAsked = false;
    MethodTest::TearDown();
  }

  // Runs a Script method with this body over items of these names in "/p/".
  TTestItems& Run(const std::string& Script, const Names& Files, TApplyTo ApplyTo = atName,
                  const std::string& PreScript = "")
  {
    // The items live in the fixture so NewNames and the test body can still read them after the
    // method that used them is gone.
    FItems = std::make_unique<TTestItems>();
    for (const std::string& name : Files) FItems->Add("/p/" + name);
    TBatchMethodScript method;
    method.Script = Script;
    method.PreScript = PreScript;
    method.ApplyTo = ApplyTo;
    method.Execute(FItems->List(), true);
    return *FItems;
  }

  Names NewNames() const
  {
    Names names;
    for (TRenInfo* item : FItems->List())
      names.push_back(item->NewName + (item->ErrorCode() == 100 ? "" : " #" + std::to_string(item->ErrorCode())));
    return names;
  }

  std::unique_ptr<TTestItems> FItems;
};

TEST_F(MethodScriptTest, ReturnedTextBecomesTheChosenPartOfTheName)
{
  struct Row {
    const char* name;
    std::string script;
    TApplyTo applyTo;
    Names expected;
  };
  const Row rows[] = {
      {"default body renames nothing", TBatchMethodScript::DefaultScript, atName, {"a.txt", "b"}},
      {"body returning nothing", "var x = 1;", atName, {"a.txt", "b"}},
      {"name keeps the extension", "return item.name.toUpperCase();", atName, {"A.txt", "B"}},
      {"index and this", "return this.name + index;", atName, {"a0.txt", "b1"}},
      {"extension without dot", "return 'png';", atExtension, {"a.png", "b.png"}},
      {"extension with dot", "return '.png';", atExtension, {"a.png", "b.png"}},
      {"empty extension leaves the dot", "return '';", atExtension, {"a.", "b."}},
      {"whole name", "return 'x' + index;", atNameAndExtension, {"x0", "x1"}},
      {"previous item", "return app.prevItem == null ? 'first' : app.prevItem.name;", atName, {"first.txt", "a"}},
      {"item from the list", "return app.getItem(1).name + app.itemCount;", atName, {"b2.txt", "b2"}},
      {"tags", "return app.parseTags('<Name>-x');", atName, {"a-x.txt", "b-x"}},
      {"body ending in a line comment", "return item.name + '_s'; // done", atName, {"a_s.txt", "b_s"}},
      {"body ending in a comment without a line feed", "return 'c'; /* done", atName, {"a.txt #124", "b #124"}},
  };
  for (const Row& row : rows) {
    Run(row.script, {"a.txt", "b"}, row.applyTo);
    EXPECT_EQ(NewNames(), row.expected) << row.name << ": " << ScriptError;
  }
}

TEST_F(MethodScriptTest, ErrorsNameTheLinesOfTheBodyAsTheUserWroteThem)
{
  // The lines a stack names are the body's own: line 1 of the function piece is its first.
  Run("var a = 1;\nlog(new Error('x').stack); // a comment\nreturn 'n';", {"a.txt"});
  EXPECT_EQ(NewNames(), Names{"n.txt"}) << ScriptError;
  ASSERT_EQ(ScriptLogLines.size(), 1u);
  EXPECT_NE(ScriptLogLines[0].find("main:2"), std::string::npos) << ScriptLogLines[0];
}

TEST_F(MethodScriptTest, NameAppliesTheExtensionReadFromTheFileName)
{
  FItems = std::make_unique<TTestItems>();
  // Under atName the body's result takes the extension from the file's own name, not from NewName,
  // which is why "a.md" becomes "n.txt".
  FItems->Add("/p/a.txt").NewName = "a.md"; // an earlier method changed the extension
  TBatchMethodScript method;
  method.Script = "return 'n';";
  method.Execute(FItems->List(), true);
  EXPECT_EQ((*FItems)[0].NewName, "n.txt");
}

TEST_F(MethodScriptTest, PropertiesReadAndWrittenThroughTheItem)
{
  FItems = std::make_unique<TTestItems>();
  TRenInfo& photo = FItems->Add("/p/photo.jpg");
  // 3 << 30 is 3221225472, which is above the 32-bit signed range, so the expected text shows the
  // size arrives whole.
  photo.Size = int64_t(3) << 30;
  photo.MetaData = std::make_unique<TMetaData>();
  photo.MetaData->AddValue("Width", "640");
  photo.MetaData->AddValue("Camera Model", "X1");
  TBatchMethodScript method;
  method.ApplyTo = atNameAndExtension;
  // Writing item.name is ignored (Name stays "photo") and an unknown property such as foo is
  // accepted without an error. Metadata and property names are matched without regard to case;
  // width comes back as a string; extension, EXT and newExt include the dot; and 'sub/../out'
  // resolves against the item's folder to "/p/out".
  method.Script = "item.newPath = 'sub/../out'; item.name = 'ignored'; item.foo = 1;"
                  "return [item.size, item.width, typeof item.width, item.metadata('camera model'), item.EXT,"
                  " item.extension, item.newExt, item.newBasename, item.filename, item.errorcode, item.path,"
                  " item.errorMessage, item.index].join('|');";
  method.Execute(FItems->List(), true);
  EXPECT_EQ(ScriptError, "");
  EXPECT_EQ(photo.NewName, "3221225472|640|string|X1|.jpg|.jpg|.jpg|photo|/p/photo.jpg|100|/p/||0");
  EXPECT_EQ(photo.NewPath, "/p/out");
  EXPECT_EQ(photo.Name, "photo");

  // An absolute folder stays; a folder written with "\\" takes "/".
  const std::pair<const char*, const char*> folders[] = {{"'/data/new/'", "/data/new/"}, {"'a\\\\b'", "/p/a/b"}};
  // In C++ "a\\\\b" is the JavaScript literal 'a\\b', so the script writes a single backslash, and
  // that becomes "/p/a/b".
  for (const auto& [value, expected] : folders) {
    method.Script = std::string("item.newPath = ") + value + ";";
    method.Execute(FItems->List(), true);
    EXPECT_EQ(photo.NewPath, expected) << value;
  }
}

TEST_F(MethodScriptTest, NamesTheScriptSetsAreValidText)
{
  // Lone surrogates in a JavaScript string come out as the replacement character, while the
  // surrogate pair becomes one four-byte character.
  Run("return 'a\\uD800b\\uDC00c\\uD83D\\uDE00';", {"x.txt"});
  EXPECT_EQ(NewNames(), Names{"a\xEF\xBF\xBD" "b\xEF\xBF\xBD" "c\xF0\x9F\x98\x80.txt"});
  // A NUL would cut the name at the rename: the run fails instead.
  Run("return 'a\\0b';", {"x.txt", "y.txt"});
  EXPECT_EQ(NewNames(), (Names{"x.txt #124", "y.txt #124"}));
  EXPECT_NE(ScriptError.find("NUL"), std::string::npos) << ScriptError;
  // A NUL in newPath also fails the run: the status becomes 124 and NewPath keeps its earlier
  // "/p/".
  Run("item.newPath = 'a\\0b';", {"x.txt"});
  EXPECT_EQ((*FItems)[0].ErrorCode(), 124);
  EXPECT_EQ((*FItems)[0].NewPath, "/p/");
}

TEST_F(MethodScriptTest, LogGoesToTheRunAndToTheCurrentItem)
{
  // The pre-script logs with no current item, so those lines reach only ScriptLogLines. appLog
  // joins its arguments with ", ", and appLog(0) with no text adds no line. console.log prints
  // objects as JSON indented by two spaces. Each item's ScriptLog collects its own lines, each
  // ended by "\r\n".
  Run("if (index == 3) log('x'); if (index == 0) console.log({a: 1}); app.log(1.5);", {"a", "b", "c", "d"}, atName,
      "log('before'); appLog(-1, 'p', null, undefined); appLog(0); appLog(99, 'far');");
  EXPECT_EQ(ScriptError, "");
  EXPECT_EQ(ScriptLogLines,
            (Names{"before", "p, null, undefined", "far", "{\n  \"a\": 1\n}", "1.5", "1.5", "1.5", "x", "1.5"}));
  EXPECT_EQ((*FItems)[0].ScriptLog, "{\n  \"a\": 1\n}\r\n1.5\r\n");
  EXPECT_EQ((*FItems)[3].ScriptLog, "x\r\n1.5\r\n");
  EXPECT_EQ((*FItems)[1].ScriptLog, "1.5\r\n");
}

TEST_F(MethodScriptTest, LogKeptOutsideTheEngineIsCapped)
{
  // Forty lines of 1 MiB each are offered. Lines are kept until the 16 MiB cap, then one notice is
  // added and the rest, 'after' included, are dropped, while the run itself still succeeds.
  Run("", {"a"}, atName, "var s = 'y'.repeat(1 << 20); for (var i = 0; i < 40; i++) log(s); log('after');");
  EXPECT_EQ(ScriptError, "");
  ASSERT_EQ(ScriptLogLines.size(), 16u);
  EXPECT_EQ(ScriptLogLines.back(), "Log limit of 16 MiB reached: later lines are left out.");
  // A million short lines fit and end the run normally.
  ScriptClock = &FakeClock;
  FakeStep = 0;
  Run("", {"a"}, atName, "for (var i = 0; i < 1000000; i++) appLog(-1, i);");
  EXPECT_EQ(ScriptError, "");
  EXPECT_EQ(ScriptLogLines.size(), 1000000u);
}

TEST_F(MethodScriptTest, FailuresMarkEveryItemWithTheEngineMessage)
{
  struct Row {
    const char* name;
    std::string script;
    std::string preScript;
    const char* message; // part of ScriptError
  };
  // The rows cover values that cannot become text, including a toString that throws or never ends,
  // which all give "Uncaught exception". A body that exhausts the stack or memory is reported as
  // stack overflow or out of memory, never a crash. Each item's ErrorMessage equals ScriptError.
  const Row rows[] = {
      {"syntax error in the pre-script", "log('ran');", "var = 1;", "SyntaxError"},
      {"syntax error in the body", "return (;", "", "SyntaxError"},
      {"thrown error", "throw new Error('boom');", "", "Error: boom"},
      {"thrown number", "throw 7;", "", "7"},
      {"thrown empty text", "throw '';", "", "Uncaught exception"},
      {"thrown undefined", "throw undefined;", "", "undefined"},
      {"thrown symbol", "throw Symbol('s');", "", "Uncaught exception"},
      {"thrown object without text", "throw {toString: function() { throw 1; }};", "", "Uncaught exception"},
      {"thrown object with endless text", "throw {toString: function() { for (;;) {} }};", "", "Uncaught exception"},
      {"cyclic log", "var o = {}; o.o = o; log(o);", "", "circular"},
      {"deep recursion", "function f(n) { return f(n + 1) + 1; } return f(0);", "", "stack overflow"},
      {"string bomb", "var s = 'x'; for (;;) s = s + s;", "", "out of memory"},
      {"one huge string", "return 'a'.repeat(1e9);", "", "out of memory"},
      {"array bomb", "var a = []; for (;;) a.push(new Array(1 << 16).fill(a.length));", "", "out of memory"},
      {"symbol converted to a name", "return String(item);", "", "TypeError"},
  };
  for (const Row& row : rows) {
    Run(row.script, {"a.txt", "b.txt"}, atName, row.preScript);
    EXPECT_EQ(NewNames(), (Names{"a.txt #124", "b.txt #124"})) << row.name;
    EXPECT_NE(ScriptError.find(row.message), std::string::npos) << row.name << ": " << ScriptError;
    EXPECT_EQ((*FItems)[0].ErrorMessage, ScriptError) << row.name;
  }
  // The item function never ran after the failing pre-script.
  Run("log('ran');", {"a.txt"}, atName, "var = 1;");
  EXPECT_TRUE(ScriptLogLines.empty());
}

TEST_F(MethodScriptTest, NestedProxiesUnderIsArrayNeverCrash)
{
  // Building the chain is slow in a sanitizer build: only the stack may end this run.
  ScriptClock = &FakeClock;
  FakeStep = 0;
  // Array.isArray walks through all 300000 proxies. The clock is frozen, so the time limit cannot
  // end the run.
  Run("var p = []; for (var i = 0; i < 300000; i++) p = new Proxy(p, {}); return String(Array.isArray(p));",
      {"a.txt"});
#ifdef TOLVANE_SCRIPT_SANITIZE
  // Unoptimized, every Proxy is one more C call: the stack check ends the run.
  EXPECT_EQ(NewNames(), Names{"a.txt #124"});
  EXPECT_EQ(ScriptError, "InternalError: stack overflow");
#else
  // An optimizing compiler turns the walk into a loop; either way there is no crash.
  if (ScriptError.empty())
    EXPECT_EQ(NewNames(), Names{"true.txt"});
  else
    EXPECT_EQ(ScriptError, "InternalError: stack overflow");
#endif
}

TEST_F(MethodScriptTest, BadArgumentsAndPropertyNamesGiveResults)
{
  // Each helper given missing, wrong or out-of-range arguments yields undefined or an empty string
  // instead of throwing. The joined results show which: a symbol property name gives "", and a
  // write to "name" reports true. ScriptError stays empty even where a toString throws.
  Run("var s = Symbol('k');"
      "return [parseTags(), parseTags(0), parseTags(-1, '<Name>'), parseTags(5, '<Name>'), metadata(0),"
      " exifToolValue(0), RenInfoProperty(0), RenInfoProperty(Symbol(), 'name'), RenInfoProperty(0, s),"
      " SetRenInfoProperty(0, 'newname'), SetRenInfoProperty(0, 'name', 'x'), SetRenInfoProperty(9, 'newname', 'x'),"
      " item[s], typeof app.getItem(7), metadata(0, {toString: function() { throw 2; }})].map(String).join('|');",
      {"a.txt"}, atNameAndExtension);
  EXPECT_EQ(ScriptError, "");
  EXPECT_EQ(NewNames(), Names{"undefined|undefined|undefined|undefined|undefined|undefined|undefined|undefined||"
                              "undefined|true|undefined||undefined|"});
}

TEST_F(MethodScriptTest, StatusesAndNamesBeforeTheFailureStay)
{
  FItems = std::make_unique<TTestItems>();
  // An unchecked item and an item at 116 are run as well.
  FItems->Add("/p/a.txt").Checked = false;
  FItems->Add("/p/b.txt").SetErrorCode(116);
  FItems->Add("/p/c.txt");
  TBatchMethodScript method;
  method.Script = "if (index == 2) throw 'late'; return 'n' + index;";
  method.Execute(FItems->List(), true);
  // Names set before the throw stay, yet every item gets 124, and the thrown text becomes each
  // item's message.
  EXPECT_EQ(NewNames(), (Names{"n0.txt #124", "n1.txt #124", "c.txt #124"}));
  EXPECT_EQ((*FItems)[1].ErrorMessage, "late");
  // Unchecked items and items with a blocking status are run too.
  method.Script = "return 'm' + index;";
  // The second run still renames every item, but statuses are not reset, so 124 remains.
  method.Execute(FItems->List(), true);
  EXPECT_EQ(NewNames(), (Names{"m0.txt #124", "m1.txt #124", "m2.txt #124"}));
}

TEST_F(MethodScriptTest, TimeLimitGrowsWithTheItems)
{
  ScriptClock = &FakeClock;
  // Every clock reading adds 100 ms, so each test of the limit makes the endless loop look slower.
  FakeStep = 100 * 1000;
  Names files(200, "a.txt");
  for (size_t i = 0; i < files.size(); ++i) files[i] = "f" + std::to_string(i);
  Run("for (;;) {}", files);
  // With 200 items the limit is 5000 ms, against 3010 ms for one item elsewhere in this file.
  EXPECT_EQ(ScriptTimeLimit, 5000);
  EXPECT_EQ(ScriptError, "InternalError: interrupted");
  ASSERT_FALSE(ScriptLogLines.empty());
  EXPECT_TRUE(ScriptLogLines.back().starts_with("Script timeout: Running time: ")) << ScriptLogLines.back();
  EXPECT_TRUE(ScriptLogLines.back().ends_with("ms"));
  // The prefix "Script timeout: Running time: " is 30 characters long, so the number starts at
  // offset 30.
  const int64_t ms = std::stoll(ScriptLogLines.back().substr(30));
  EXPECT_GE(ms, 5000);
  EXPECT_EQ((*FItems)[199].ErrorCode(), 124);
  // The interruption cannot be caught.
  Run("try { for (;;) {} } catch (e) {} return 'caught';", {"a"});
  EXPECT_EQ(NewNames(), Names{"a #124"});
}

TEST_F(MethodScriptTest, EndlessLoopStopsOnTheSteadyClock)
{
  // An endless pre-script on the real clock is also stopped, at the one-item limit of 3010 ms.
  Run("", {"a"}, atName, "while (true) {}");
  EXPECT_EQ(ScriptTimeLimit, 3010);
  EXPECT_EQ(ScriptError, "InternalError: interrupted");
  ASSERT_EQ(ScriptLogLines.size(), 1u);
  EXPECT_TRUE(ScriptLogLines[0].starts_with("Script timeout: Running time: "));
}

TEST_F(MethodScriptTest, TimeSpentInNativesDoesNotCount)
{
  ScriptClock = &FakeClock;
  FakeStep = 0;
  FItems = std::make_unique<TTestItems>();
  int requests = 0;
  for (const char* name : {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}) {
    TRenInfo& item = FItems->Add(name);
    // The first request reads exiftool for the whole run and takes a long while.
    item.OnExifToolRequest = [&](TRenInfo& Item) {
      ++requests;
      FakeNow += 60 * 1000 * 1000;
      Item.ExifToolValues->AddValue("Model", "Cam");
      Item.ExifToolFetched = true;
    };
  }
  TBatchMethodScript method;
  // The loop gives the engine time to ask whether the limit is reached.
  method.Script = "var r = app.exifToolValue('model') + index; for (var i = 0; i < 100000; i++) {} return r;";
  method.Execute(FItems->List(), true);
  EXPECT_EQ(ScriptError, "");
  EXPECT_EQ(requests, 3);
  EXPECT_EQ(NewNames(), (Names{"Cam0.jpg", "Cam1.jpg", "Cam2.jpg"}));
}

TEST_F(MethodScriptTest, WaitsForExifToolAndPlaceNamesDoNotCount)
{
  ScriptClock = &FakeClock;
  FakeStep = 0;
  struct Row {
    const char* name;
    const char* tag;
  } rows[] = {{"exiftool through a tag", "<ExifTool:Model>"}, {"place names through a tag", "<GPS City>"}};
  for (const Row& r : rows) {
    FItems = std::make_unique<TTestItems>();
    for (const char* name : {"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}) {
      TRenInfo& item = FItems->Add(name);
      item.GpsExists = true;
      // Each wait takes a minute.
      item.OnExifToolRequest = [](TRenInfo& Item) {
        FakeNow += 60 * 1000 * 1000;
        Item.ExifToolValues->AddValue("Model", "Cam");
        Item.ExifToolFetched = true;
      };
      item.OnLocationRequest = [](TRenInfo& Item) {
        FakeNow += 60 * 1000 * 1000;
        Item.SetGpsCity("Oslo");
        Item.GpsLocationFetched = true;
      };
    }
    TBatchMethodScript method;
    method.Script =
        std::string("var r = app.parseTags('") + r.tag + "') + index; for (var i = 0; i < 100000; i++) {} return r;";
    method.Execute(FItems->List(), true);
    EXPECT_EQ(ScriptError, "") << r.name;
    EXPECT_EQ(NewNames()[2], std::string(r.tag[1] == 'E' ? "Cam2.jpg" : "Oslo2.jpg")) << r.name;
    // The run gives the items their own handlers back.
    EXPECT_TRUE((*FItems)[0].OnExifToolRequest && (*FItems)[0].OnLocationRequest) << r.name;
  }
}

TEST_F(MethodScriptTest, TimeInTagExpansionCounts)
{
  ScriptClock = &FakeClock;
  AddTestTags();
  struct Row {
    const char* name;
    const char* script;
    int64_t step; // microseconds per reading of the clock
    int ticks;    // slow tags run before the limit stopped the run
  } rows[] = {
      // Each would end well beyond the limit if it were not stopped.
      {"many short calls", "for (var i = 0; i < 1000; i++) app.parseTags('<tick>'); return 'done';", 0, 31},
      {"one call on a long template", "return app.parseTags('<tick>'.repeat(1000));", 0, 31},
      {"the first stop caught",
       "try { app.parseTags('<tick>'.repeat(1000)); } catch (e) {} for (var i = 0; i < 1000; i++) "
       "app.parseTags('<tick>'); return 'done';",
       0, 31},
      {"a busy preset", "for (var i = 0; i < 20; i++) app.parseTags('<Name>'.repeat(20000)); return 'done';", 1000, 0},
  };
  for (const Row& r : rows) {
    FakeStep = r.step;
    Ticks = 0;
    Run(r.script, {"a.txt"});
    EXPECT_EQ(ScriptTimeLimit, 3010) << r.name;
    EXPECT_EQ(ScriptError, "InternalError: interrupted") << r.name;
    EXPECT_EQ(NewNames(), Names{"a.txt #124"}) << r.name;
    EXPECT_TRUE(HasTimeoutLine()) << r.name;
    // 3010 ms in tenths: the 31st tag reaches the limit, and no tag runs after it.
    EXPECT_EQ(Ticks, r.ticks) << r.name;
  }
}

TEST_F(MethodScriptTest, AQuitRequestInterruptsTheScriptAtOnce)
{
  // A run that missed the request would end by its limit after 3010 readings.
  ScriptClock = &FakeClock;
  // At 1000 µs per reading, 3010 readings would reach the limit, so a missed request would leave a
  // timeout line.
  FakeStep = 1000;
  AddTestTags();
  ScriptQuitRequested = &QuitAskedCheck;
  struct Row {
    const char* name;
    bool before; // the request came before the run
    const char* script;
  } rows[] = {
      {"an endless loop", false, "app.parseTags('<quit>'); for (;;) {}"},
      {"a long template", false, "return app.parseTags('<quit>' + '<tick>'.repeat(1000));"},
      {"natives in a loop", false, "app.parseTags('<quit>'); for (;;) app.parseTags('<tick>');"},
      {"a request before the run", true, "for (;;) {}"},
  };
  for (const Row& r : rows) {
    QuitAsked = r.before;
    Ticks = 0;
    Run(r.script, {"a.txt", "b.txt"});
    EXPECT_EQ(ScriptError, "InternalError: interrupted") << r.name;
    EXPECT_EQ(NewNames(), (Names{"a.txt #124", "b.txt #124"})) << r.name;
    EXPECT_FALSE(HasTimeoutLine()) << r.name;
    // A request stops the run at once, before any tick after it, even a tick in the same template.
    // A request made before the run stops it before the body does anything.
    EXPECT_EQ(Ticks, 0) << r.name;
  }
}

TEST_F(MethodScriptTest, GeneratedPiecesAreExact)
{
  TTestItems items;
  items.Add("/p/a");
  items.Add("/p/b");
  TBatchMethod_Script_QuickJS run;
  run.Items = items.List();
  run.Script = "return 1;";
  const std::string preamble = run.BuildPreamble();
  // The preamble wraps each item in a Proxy by index and then aliases console, document and
  // window.
  EXPECT_NE(preamble.find("\r\nvar items = [new Proxy(new RenInfo(0), renInfoHandler),new Proxy(new RenInfo(1), "
                          "renInfoHandler)];\r\nvar app = {"),
            std::string::npos);
  EXPECT_TRUE(preamble.ends_with("var console = {log: log};\r\nvar document = app;\r\nvar window = app;\r\n"));
  // The body sits on the function's first line, and the closing brace on its own line after a
  // CRLF.
  EXPECT_EQ(run.BuildFunctionPiece(), "var _itemFunc = function(index, item) { return 1;\r\n}");
  run.ApplyTo = atExtension;
  // For atExtension, an undefined result keeps the name; otherwise newBasename and the result are
  // joined with a dot unless the result starts with one. For example, '' gives "a.".
  EXPECT_EQ(run.BuildLoopPiece(),
            "for (var index=0; index<app.itemCount; index++ ) {\r\nvar item = items[index];\r\n"
            "app.currentIndex = index;\r\napp.currentItem = item;\r\n"
            "var newName = _itemFunc.call(item, index, item);\r\n"
            "item.newName = (newName == undefined) ? item.newName : "
            "item.newBasename+((newName!='' && newName[0]=='.')?'':'.')+newName;\r\n"
            "app.prevItem = item;\r\n}\r\n");
}

TEST_F(MethodScriptTest, ManyRunsLeaveNothingBehind)
{
  // Under LeakSanitizer and the engine's own checks a value kept by a run fails here.
  for (int i = 0; i < 1000; ++i) {
    // Odd runs succeed and even runs throw, so both paths are repeated many times.
    Run(i % 2 ? "log({n: index}); return item.name + app.parseTags('<Name>');" : "throw new Error('x');",
        {"a.txt", "b.txt"});
    ASSERT_EQ(ScriptError.empty(), i % 2 == 1) << i;
  }
}

TEST(MethodScriptKeysTest, StoredFormsRoundTrip)
{
  TBatchMethodScript method;
  EXPECT_EQ(method.GetMethodName(), "script");
  EXPECT_EQ(method.GetDisplayName(), "Script");
  EXPECT_EQ(method.Script, "return item.newBasename;");
  method.Script = "var a = 1;\r\nreturn a;\nx\ry";
  method.PreScript = "var g = 2;";
  method.ApplyTo = atExtension;
  // The summary is the pre-script and the script joined by a colon, with their line breaks kept.
  EXPECT_EQ(method.GetSummary(), "var g = 2;:var a = 1;\r\nreturn a;\nx\ry");

  TBatchMethodScript fromJson;
  fromJson.LoadFromJSON(method.SaveToJSON());
  EXPECT_EQ(fromJson.Script, method.Script);
  EXPECT_EQ(fromJson.PreScript, "var g = 2;");
  EXPECT_EQ(fromJson.ApplyTo, atExtension);

  TParamList params;
  method.SaveToParams(params);
  // No parameter line may hold CR or LF, even though the script has both, and the script must
  // still read back unchanged.
  for (const std::string& line : params) EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
  TBatchMethodScript fromParams;
  fromParams.LoadFromParams(params);
  EXPECT_EQ(fromParams.Script, method.Script);
  EXPECT_EQ(fromParams.ApplyTo, atExtension);

  struct Row {
    const char* object;
    const char* script;
    const char* preScript;
    TApplyTo applyTo;
  } rows[] = {
      {R"({})", "return item.newBasename;", "", atName},
      {R"({"script": "", "prescript": 3})", "return item.newBasename;", "", atName},
      {R"({"script": 1, "prescript": "p", "applyto": "NameAndExtension"})", "return item.newBasename;", "p",
       atNameAndExtension},
      {R"({"script": "return 1;"})", "return 1;", "", atName},
  };
  for (const Row& row : rows) {
    TBatchMethodScript loaded;
    loaded.PreScript = "old";
    loaded.LoadFromJSON(json::parse(row.object));
    EXPECT_EQ(loaded.Script, row.script) << row.object;
    EXPECT_EQ(loaded.PreScript, row.preScript) << row.object;
    EXPECT_EQ(loaded.ApplyTo, row.applyTo) << row.object;
  }
}

TEST(ScriptTextTest, LoneSurrogatesBecomeReplacementCharacters)
{
  // Three-byte encodings of surrogates without a partner become the replacement character, and a
  // sequence cut short stays as it is.
  EXPECT_EQ(ReplaceLoneSurrogates("a\xED\xA0\x80" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(ReplaceLoneSurrogates("\xED\xBF\xBF"), "\xEF\xBF\xBD");
  EXPECT_EQ(ReplaceLoneSurrogates("\xED\x9F\xBF"), "\xED\x9F\xBF"); // U+D7FF is no surrogate
  EXPECT_EQ(ReplaceLoneSurrogates("\xED\xA0"), "\xED\xA0");
  // The engine's stack limit is at most 2 MiB (2 << 20).
  EXPECT_LE(ScriptStackLimit(), size_t(2) << 20);
}

} // namespace
