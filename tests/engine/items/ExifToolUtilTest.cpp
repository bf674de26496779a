/*
 * Runs TExifToolUtil against small shell scripts installed as exiftool in the program folder, and
 * against the real exiftool when it is installed. The fixture saves and restores the global
 * version, extension lists and time limits, and gives each test a temporary folder. It keeps the
 * items owned in Items and as the raw pointers in List that ReadItems takes. Each fake writes its
 * arguments to a log file, so a test can compare the command line the util built. AnsweringFake
 * answers in reverse order and adds a block for a path nobody asked for, so results have to be
 * matched by path.
 */
#include "engine/items/ExifToolUtil.h"

#include "common/TestEnv.h"
#include "metadata/MetaBytes.h"
#include "metadata/formats/ExifToolMeta.h"
#include "settings/SettingsFixture.h"
#include "util/AtomicFile.h"
#include "util/FileLauncher.h"
#include "util/TextUtils.h"

#include <cerrno>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace metabytes;

// A fake exiftool answers like the real one: a block per file, in reverse order, and none
// (with exit code 1) for a file whose name holds "gone". It writes its arguments to LOG.
const char* const AnsweringFake = R"SH(#!/bin/bash
printf '%s\n' "$@" > LOG
args=("$@")
status=0
block() {
  echo "======== $1"
  echo "-ExifToolVersion=12.76"
  echo "-FileName=${1##*/}"
  echo "-Directory=${1%/*}"
  echo "-Model=Model ${1##*/}"
  echo "-Comment=a=b"
  echo "-ThumbnailImage=(Binary data 9 bytes, use -b option to extract)"
}
if [ "$1" = "-@" ]; then
  cp "$2" LOG.args
  mapfile -t lines < "$2"
  out="${lines[3]/\%0f/}"
  for f in "${lines[@]:7}"; do block "$f"; done > "$out"
  exit 0
fi
for ((i=${#args[@]}-1; i>=0; i--)); do
  f="${args[$i]}"
  case "$f" in /*) ;; *) continue;; esac
  case "$f" in *gone*) status=1; continue;; esac
  block "$f"
done
echo "======== /elsewhere/stranger.jpg"
echo "-ExifToolVersion=12.76"
echo "-FileName=stranger.jpg"
echo "-Directory=/elsewhere"
echo "-Model=not ours"
exit $status
)SH";

// waitid fails with ECHILD only when the process has no child at all. WNOHANG keeps it from
// blocking and WNOWAIT leaves any child it finds unreaped, so a leftover child, running or
// finished, makes this false.
bool NoChildLeft()
{
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 && errno == ECHILD;
}

class ExifToolUtilTest : public SettingsFixture {
protected:
  void SetUp() override
  {
    SettingsFixture::SetUp();
    Dir = testenv::MakeTempDir("exif");
    Log = Bin + "/log";
    SavedVersion = ExifToolVersion;
    SavedReadable = ExifToolReadableExts;
    SavedWritable = ExifToolWritableExts;
    // These are the extensions the fakes' files use; .xyz is left out so that one item is
    // unreadable.
    ExifToolReadableExts = {".jpg", ".ogg", ".png"};
  }
  void TearDown() override
  {
    ExifToolVersion = SavedVersion;
    ExifToolReadableExts = SavedReadable;
    ExifToolWritableExts = SavedWritable;
    // Reset because FailuresOfTheProgram shortens the limits.
    ExifToolTimeLimits = TExifToolTimeLimits();
    SettingsFixture::TearDown();
  }
  // Installs a fake exiftool in the program folder, where it is looked for first.
  void Fake(std::string Script)
  {
    // Every "LOG" becomes the log path, so "LOG.args" in AnsweringFake becomes the log path plus
    // ".args".
    for (size_t p = Script.find("LOG"); p != std::string::npos; p = Script.find("LOG", p)) Script.replace(p, 3, Log);
    testenv::WriteFile(Bin + "/exiftool", Script);
    // A failed ASSERT here returns only from Fake; the test itself goes on.
    ASSERT_EQ(::chmod((Bin + "/exiftool").c_str(), 0755), 0);
  }
  TRenInfo& AddFile(const std::string& Name, const std::string& Bytes = "data")
  {
    testenv::WriteFile(Dir + "/" + Name, Bytes);
    return AddItem(Dir + "/" + Name, true);
  }
  TRenInfo& AddItem(const std::string& Path, bool IsFile)
  {
    // Items owns the objects, so the pointers in List and the references handed out stay valid
    // while more items are added. ReadFileInfo runs now, before any test deletes a file.
    Items.push_back(std::make_unique<TRenInfo>(Path, IsFile));
    Items.back()->ReadFileInfo();
    List.push_back(Items.back().get());
    return *Items.back();
  }
  std::vector<std::string> LoggedArguments() const
  {
    std::string text;
    // An empty result means the fake never ran, since only the fake writes the log.
    return ReadFileBytes(Log, text) ? StringsToArray(text) : std::vector<std::string>{};
  }

  std::string Dir, Log, SavedVersion;
  std::vector<std::string> SavedReadable, SavedWritable;
  std::vector<std::unique_ptr<TRenInfo>> Items;
  TRenInfoList List;
};

TEST_F(ExifToolUtilTest, StartUpQueryReadsVersionAndExtensions)
{
  // The version is kept only in its five-character form: "12.76" is kept, "9.99" is not. Extension
  // lines start with two blanks, and a line with fewer ends the list. Names come back lowercased,
  // with a dot, and sorted, so "JPG PNG" and "3FR" give .3fr, .jpg, .png. Output that stops after
  // a heading yields nothing at all.
  struct Row {
    const char* name;
    const char* output;
    const char* version;
    std::vector<std::string> readable, writable;
  } rows[] = {
      {"five characters", "12.76\nSupported file extensions:\n  JPG PNG\n  3FR\nWritable file extensions:\n  JPG\nnext\n",
       "12.76", {".3fr", ".jpg", ".png"}, {".jpg"}},
      {"four characters", "9.99\nSupported file extensions:\n  JPG\n", "", {".jpg"}, {}},
      {"a list ends at a line without two blanks", "12.76\nSupported file extensions:\n  JPG\n PNG\n", "12.76",
       {".jpg"}, {}},
      {"too few lines", "12.76\nSupported file extensions:\n", "", {}, {}},
  };
  for (const Row& r : rows) {
    ExifToolVersion.clear();
    ExifToolReadableExts.clear();
    ExifToolWritableExts.clear();
    Fake(std::string("#!/bin/sh\nprintf '%s\\n' \"$@\" > LOG\nprintf '") + r.output + "'\n");
    // LoadInfo starts exiftool once, with all three queries.
    TExifToolUtil().LoadInfo();
    EXPECT_EQ(LoggedArguments(), (std::vector<std::string>{"-ver", "-listf", "-listwf"})) << r.name;
    EXPECT_EQ(ExifToolVersion, r.version) << r.name;
    EXPECT_EQ(ExifToolReadableExts, r.readable) << r.name;
    EXPECT_EQ(ExifToolWritableExts, r.writable) << r.name;
  }
  ExifToolWritableExts = {".jpg", ".tif"};
  // The check ignores case: ".JPG" matches ".jpg".
  EXPECT_TRUE(TExifToolUtil::IsWritableExt(".JPG"));
  EXPECT_FALSE(TExifToolUtil::IsWritableExt(".png"));
}

TEST_F(ExifToolUtilTest, ItemsExifToolCannotReadAreMarkedWithoutStartingIt)
{
  Fake(AnsweringFake);
  ::mkdir((Dir + "/folder.jpg").c_str(), 0700);
  // Each item here is one the util refuses: a folder, an empty file, a name starting with "-", a
  // name starting with a dot, an extension outside the readable list, and a name with a line feed.
  // None is passed to exiftool, yet each is marked fetched with no values.
  AddItem(Dir + "/folder.jpg", false);
  AddFile("empty.jpg", "");
  AddFile("-x.jpg");
  AddFile(".hidden.jpg");
  AddFile("notes.xyz");
  AddFile("line\nfeed.jpg");
  TExifToolUtil util;
  util.ReadItems(List);
  EXPECT_TRUE(LoggedArguments().empty()) << "exiftool was started";
  for (const TRenInfo* item : List) {
    EXPECT_TRUE(item->ExifToolFetched) << item->Filename;
    EXPECT_EQ(item->ErrorCode(), 100) << item->Filename;
    EXPECT_EQ(item->ExifToolValues->Count(), 0u) << item->Filename;
  }
}

TEST_F(ExifToolUtilTest, BlocksAreMatchedByPathAndAMissingFileCostsOnlyItself)
{
  Fake(AnsweringFake);
  TRenInfo& a = AddFile("a.jpg");
  TRenInfo& gone = AddFile("gone.jpg");
  TRenInfo& song = AddFile("c d.ogg");
  TRenInfo& read = AddFile("read.png");
  read.ExifToolFetched = true; // read before: not offered again
  TExifToolUtil util;
  util.ReadItems(List);

  // Options come first, then the files in list order; read.png is left out because it is already
  // fetched.
  EXPECT_EQ(LoggedArguments(), (std::vector<std::string>{"-args", "-fast", "--UserComment", "-api", "LargeFileSupport",
                                                         a.Filename, gone.Filename, song.Filename}));
  // The limit is a base of 7000 plus 750 for each of the 3 files offered.
  EXPECT_EQ(util.Timeout, 7000 + 3 * 750);
  EXPECT_EQ(a.ExifToolValue("Model"), "Model a.jpg");
  EXPECT_EQ(a.ExifToolValue("model"), "Model a.jpg");
  // Only the first "=" splits a line, so "Comment=a=b" keeps "a=b"; lookups ignore the case of the
  // tag name.
  EXPECT_EQ(a.ExifToolValue("Comment"), "a=b");
  EXPECT_EQ(a.ExifToolValue("FileName"), "a.jpg");
  EXPECT_EQ(a.ExifToolValue("ThumbnailImage"), "") << "binary data is not a value";
  EXPECT_EQ(a.ExifToolValue("ExifToolVersion"), "") << "the block's first line only starts it";
  EXPECT_EQ(song.ExifToolValue("Model"), "Model c d.ogg");
  ASSERT_TRUE(dynamic_cast<TExifToolMeta*>(song.MetaData.get()));
  EXPECT_EQ(song.GetMetaValue("Model"), "Model c d.ogg") << "the exiftool reader gets the values too";
  EXPECT_EQ(a.ErrorCode(), 100);
  // The fake gives no block for gone.jpg and exits with 1. Only that item gets 125, and it is
  // still marked fetched, so it is not asked for again.
  EXPECT_EQ(gone.ErrorCode(), 125);
  EXPECT_TRUE(gone.ExifToolFetched);
  EXPECT_EQ(gone.ExifToolValues->Count(), 0u);
  EXPECT_EQ(read.ExifToolValues->Count(), 0u);
}

// 200 names of about 176 characters make a command line too long. The util instead writes its
// arguments to a file inside a private folder it makes under TMPDIR, and passes "-@" with that
// file. The output pattern after "-w+!" holds "%0f", which the fake strips to get the single file
// it writes every block into. A folder name holding "%" would mix with that pattern, so the util
// then uses /tmp.
TEST_F(ExifToolUtilTest, ALongListGoesThroughAPrivateArgumentFile)
{
  struct Row {
    const char* name;
    const char* tmpdir; // below the test's folder; "%" in it moves the files to /tmp
    const char* expectedBase;
  } rows[] = {
      {"temporary folder", "tmp", nullptr},
      {"temporary folder with a percent sign", "100%", "/tmp/"},
  };
  const std::string savedTmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
  const std::string longName(170, 'n');
  for (const Row& r : rows) {
    Items.clear();
    List.clear();
    const std::string tmp = Dir + "/" + r.tmpdir;
    ::mkdir(tmp.c_str(), 0700);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    Fake(AnsweringFake);
    for (int i = 0; i < 200; ++i) AddFile(longName + std::to_string(i) + ".jpg");
    TExifToolUtil util;
    util.ReadItems(List);
    ::setenv("TMPDIR", savedTmp.c_str(), 1);

    const std::vector<std::string> args = LoggedArguments();
    ASSERT_EQ(args.size(), 2u) << r.name;
    EXPECT_EQ(args[0], "-@") << r.name;
    const std::string folder(ExtractItemPath(args[1]));
    EXPECT_EQ(folder.find('%'), std::string::npos) << r.name;
    EXPECT_EQ(folder.rfind(r.expectedBase ? std::string(r.expectedBase) : tmp + "/", 0), 0u) << r.name << ": " << folder;
    EXPECT_EQ(args[1], folder + "tolvexiftool.tmp") << r.name;
    std::string copy;
    ASSERT_TRUE(ReadFileBytes(Log + ".args", copy)) << r.name;
    const std::vector<std::string> lines = StringsToArray(copy);
    // 207 lines: 7 option lines, then the 200 file names.
    ASSERT_EQ(lines.size(), 207u) << r.name;
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 7),
              (std::vector<std::string>{"-args", "-fast", "-w+!", folder + "%0ftolvexiftoolout.tmp", "--UserComment",
                                        "-api", "LargeFileSupport"}))
        << r.name;
    EXPECT_EQ(lines[7], List[0]->Filename) << r.name;
    EXPECT_FALSE(PathExists(folder)) << r.name << ": the private folder stays behind";
    // The last item's values come from the output file, matched by path as in the direct run.
    EXPECT_EQ(List[199]->ExifToolValue("Model"), "Model " + longName + "199.jpg") << r.name;
  }
}

// Each row resets both items and runs one script. It then checks whether an exception escaped, the
// codes left on a and b, whether they were marked fetched, b's Model, and that no child process
// remains.
TEST_F(ExifToolUtilTest, FailuresOfTheProgram)
{
  AddFile("a.jpg");
  TRenInfo& b = AddFile("b.jpg");
  // In the crash row the script prints one block, with no header line, for its last argument b,
  // then kills itself. b keeps Model B and 100 while a gets 125, and nothing is raised. A timeout,
  // or a script that cannot start, raises EFileLauncherException and leaves both items unfetched
  // at 100. Exit 1 with no output marks both items fetched with 125.
  struct Row {
    const char* name;
    const char* script;
    bool raises;
    std::vector<int> statuses;
    const char* bModel;
  } rows[] = {
      {"crash after the first block",
       "#!/bin/bash\nf=\"${@: -1}\"\necho -ExifToolVersion=12.76\necho \"-FileName=${f##*/}\"\n"
       "echo \"-Directory=${f%/*}\"\necho -Model=B\nkill -SEGV $$\n",
       false, {125, 100}, "B"},
      {"runs out of time", "#!/bin/sh\nexec sleep 60\n", true, {100, 100}, ""},
      {"cannot start", "#!/nonexistent/interpreter\n", true, {100, 100}, ""},
      {"answers nothing", "#!/bin/sh\nexit 1\n", false, {125, 125}, ""},
  };
  // With no time per file the limit is 300 ms in total, so "sleep 60" runs out of time.
  ExifToolTimeLimits.ReadBase = 300;
  ExifToolTimeLimits.ReadPerFile = 0;
  for (const Row& r : rows) {
    // ReadItems skips fetched items, so each row starts them afresh.
    for (TRenInfo* item : List) {
      item->ExifToolFetched = false;
      *item->ExifToolValues = TMetaDataDictionary();
      item->SetErrorCode(100);
    }
    Fake(r.script);
    bool raised = false;
    try {
      TExifToolUtil().ReadItems(List);
    } catch (const EFileLauncherException&) {
      raised = true;
    }
    EXPECT_EQ(raised, r.raises) << r.name;
    EXPECT_EQ((std::vector<int>{List[0]->ErrorCode(), List[1]->ErrorCode()}), r.statuses) << r.name;
    for (const TRenInfo* item : List) EXPECT_EQ(item->ExifToolFetched, !r.raises) << r.name << " " << item->Name;
    EXPECT_EQ(b.ExifToolValue("Model"), r.bModel) << r.name;
    // Even after a timeout or a crash, the child must have been reaped.
    EXPECT_TRUE(NoChildLeft()) << r.name;
  }
}

TEST_F(ExifToolUtilTest, WithoutExifToolNothingIsStarted)
{
  // PATH points at an empty folder while the util is built and is restored right after, so the
  // lookup happens in the constructor. ExePath still names the expected place in the program
  // folder.
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", Dir.c_str(), 1);
  TExifToolUtil util;
  ::setenv("PATH", savedPath.c_str(), 1);
  EXPECT_EQ(util.ExePath, Bin + "/exiftool");
  EXPECT_FALSE(util.Exists());
  TRenInfo& a = AddFile("a.jpg");
  try {
    util.ReadItems(List);
    ADD_FAILURE() << "no error";
  } catch (const EExifToolError& e) {
    EXPECT_EQ(std::string(e.what()), "ExifTool not found (" + Bin + "/exiftool)");
  }
  // The failed read leaves the item as it was: not fetched and at 100.
  EXPECT_FALSE(a.ExifToolFetched);
  EXPECT_EQ(a.ErrorCode(), 100);
  EXPECT_THROW(util.WriteTags(a.Filename, "Title", "x"), EExifToolError);
  util.LoadInfo(); // never raises
}

TEST_F(ExifToolUtilTest, WritableTagsComeFromTheFileBesideTheProgram)
{
  // The marker file makes Bin look like the program folder that holds the shipped files; until
  // writeable.txt appears, loading raises.
  testenv::WriteFile(Bin + "/Lang/.keep", ""); // the program folder holds the shipped files
  EXPECT_THROW(TExifToolUtil::LoadWritableTags(), std::runtime_error);
  testenv::WriteFile(Bin + "/writeable.txt", "Title\nXMP-dc:Subject\n");
  // Each line of writeable.txt becomes one tag name.
  EXPECT_EQ(TExifToolUtil::LoadWritableTags(), (std::vector<std::string>{"Title", "XMP-dc:Subject"}));
}

// ---- With the real exiftool ----

class RealExifToolTest : public ExifToolUtilTest {
protected:
  void SetUp() override
  {
    ExifToolUtilTest::SetUp();
    // Skipped when exiftool is missing; LoadInfo fills the extension lists that ReadItems checks.
    if (!TExifToolUtil().Exists()) GTEST_SKIP() << "exiftool is not installed";
    TExifToolUtil().LoadInfo();
  }
  // A 16 x 8 JPEG without metadata, then the fields exiftool writes into it.
  std::string Jpeg(const std::string& Name, const std::string& Model)
  {
    const std::string path = Dir + "/" + Name;
    testenv::WriteFile(path, Bytes(Lit("\xFF\xD8"), Sof(0xC0, 16, 8), Segment(0xDA, Lit("\x01\x01\x00\x00\x3F\x00")),
                                   Lit("\x00\xFF\xD9")));
    // The file starts with no metadata, so its Model exists only if WriteTags wrote it; reading it
    // back tests the writer too.
    TExifToolUtil().WriteTags(path, "Model", Model);
    return path;
  }
  // A 3 x 2 PNG, chunk by chunk.
  std::string Png(const std::string& Name)
  {
    const std::string path = Dir + "/" + Name;
    testenv::WriteFile(path, Bytes(Lit("\x89PNG\r\n\x1A\n"),
                                   U32be(13), Lit("IHDR"), U32be(3), U32be(2), Lit("\x08\x02\x00\x00\x00"), U32be(0x1216F14D),
                                   U32be(0), Lit("IEND"), U32be(0xAE426082)));
    return path;
  }
};

TEST_F(RealExifToolTest, StartUpQuery)
{
  // The real version string has five characters, the only form the start-up parser keeps.
  EXPECT_EQ(ExifToolVersion.size(), 5u);
  // binary_search relies on the list being sorted, which is how LoadInfo leaves it.
  for (const char* ext : {".jpg", ".png", ".ogg", ".pdf"})
    EXPECT_TRUE(std::binary_search(ExifToolReadableExts.begin(), ExifToolReadableExts.end(), ext)) << ext;
  EXPECT_TRUE(TExifToolUtil::IsWritableExt(".jpg"));
}

TEST_F(RealExifToolTest, OneRunReadsEveryFileAndADeletedOneCostsOnlyItself)
{
  TRenInfo& a = AddItem(Jpeg("a.jpg", "Alpha 1"), true);
  std::string copy;
  ASSERT_TRUE(ReadFileBytes(a.Filename, copy));
  TRenInfo& b = AddItem(Png("b.png"), true);
  TRenInfo& gone = AddFile("gone.jpg", copy);
  TRenInfo& c = AddItem(Jpeg("c.jpg", "Gamma \"3\""), true);
  TRenInfo& feed = AddFile("line\nfeed.jpg", copy);
  // Deleted after AddFile read its info, so the item is offered but exiftool cannot read it.
  ASSERT_EQ(::unlink(gone.Filename.c_str()), 0);
  TExifToolUtil().ReadItems(List);
  EXPECT_EQ(a.ExifToolValue("Model"), "Alpha 1");
  EXPECT_EQ(b.ExifToolValue("ImageWidth"), "3");
  EXPECT_EQ(c.ExifToolValue("Model"), "Gamma \"3\"") << "written and read back exactly";
  EXPECT_EQ(gone.ErrorCode(), 125);
  EXPECT_EQ(gone.ExifToolValues->Count(), 0u);
  EXPECT_EQ(feed.ErrorCode(), 100) << "not offered to exiftool";
  EXPECT_EQ(feed.ExifToolValues->Count(), 0u);
  for (TRenInfo* item : {&a, &b, &c}) EXPECT_EQ(item->ErrorCode(), 100) << item->Filename;
}

TEST_F(RealExifToolTest, ALongListIsReadThroughTheOutputFile)
{
  const std::string png = Png("model.png");
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(png, bytes));
  for (int i = 0; i < 200; ++i) AddFile(std::string(170, 'p') + std::to_string(i) + ".png", bytes);
  TExifToolUtil().ReadItems(List);
  // Both the first and the last of the 200 items are filled from the one output file.
  EXPECT_EQ(List.front()->ExifToolValue("ImageHeight"), "2");
  EXPECT_EQ(List.back()->ExifToolValue("FileName"), std::string(170, 'p') + "199.png");
}

TEST_F(RealExifToolTest, WriteTagsTakesOnlyPlainTagNames)
{
  const std::string path = Jpeg("w.jpg", "Model");
  TExifToolUtil util;
  // Names carrying an operator, a leading sign, "=", "#", a wildcard, a trailing "+", or nothing
  // at all raise invalid_argument.
  for (const char* tag : {"Title<FileName", "-Title", "Title=x", "Title#", "", "XMP:*", "Title+"})
    EXPECT_THROW(util.WriteTags(path, tag, "x"), std::invalid_argument) << tag;
  // Quotes and a backslash in the value come back unchanged through a single-item read.
  util.WriteTags(path, "XMP-dc:Title", "say \"hi\"\\now");
  TRenInfo& item = AddItem(path, true);
  util.ReadItem(item);
  EXPECT_EQ(item.ExifToolValue("Title"), "say \"hi\"\\now");
  // A missing file is reported as EFileLauncherException, not invalid_argument.
  EXPECT_THROW(util.WriteTags(Dir + "/missing.jpg", "Title", "x"), EFileLauncherException);
}

} // namespace
