/*
 * Checks the factory that picks a metadata reader from a file name's extension. It covers which
 * reader class and which file kinds each extension gets, which names get no reader, that the
 * extension list is complete and refuses duplicates, and how a file type name comes from the
 * extension or from an installed hook. Extensions match in any case, and only the last path
 * component is looked at.
 */
#include "metadata/MetaFileFactory.h"

#include <gtest/gtest.h>
#include <stdexcept>
#include <typeinfo>

#include "metadata/formats/ExifToolMeta.h"
#include "metadata/formats/JpegMeta.h"
#include "metadata/formats/QtffMeta.h"
#include "metadata/formats/RW2Meta.h"
#include "metadata/formats/RiffMeta.h"
#include "metadata/formats/TiffMeta.h"
#include "metadata/formats/ExeMeta.h"
#include "metadata/formats/OdfMeta.h"

namespace {

TEST(MetaFileFactoryTest, ReaderAndFileKindsFollowTheExtension)
{
  // Each row names the expected dynamic class and the file kinds that the reader, its value list
  // and its child list must all carry alike.
  struct Row {
    const char* FileName;
    const std::type_info& Class;
    TMetaFileTypes Types;
  } rows[] = {
      {"Photo.JPG", typeid(TJpegMeta), {mftImage}},
      {"/a.b/scan.mpo", typeid(TJpegMeta), {mftImage}},
      {"clip.MP4", typeid(TQtffMeta), {mftVideo, mftAudio}},
      {"x.webp", typeid(TRiffMeta), {mftImage}},
      {"x.avi", typeid(TRiffMeta), {mftVideo}},
      {"x.wav", typeid(TRiffMeta), {mftAudio}},
      {"raw.NEF", typeid(TTiffMeta), {mftImage}},
      {"raw.rw2", typeid(TRW2Meta), {mftImage}},
      {"tool.exe", typeid(TExeMeta), {mftOther}},
      {"sheet.ods", typeid(TOdfMeta), {mftDocument}},
      {"film.mkv", typeid(TExifToolMeta), {mftVideo}},
      {"doc.pdf", typeid(TExifToolMeta), {mftDocument}},
      {"song.opus", typeid(TExifToolMeta), {mftAudio}},
  };
  for (const Row& r : rows) {
    std::unique_ptr<TMetaData> meta = TMetaFileFactory::CreateMetaForFile(r.FileName);
    ASSERT_NE(meta, nullptr) << r.FileName;
    // Binding a reference makes typeid report the reader's dynamic class; typeid(meta) would give
    // the smart pointer's type instead.
    const TMetaData& m = *meta;
    EXPECT_EQ(typeid(m), r.Class) << r.FileName;
    EXPECT_EQ(meta->FileTypes, r.Types) << r.FileName;
    EXPECT_EQ(meta->Values.FileTypes, r.Types) << r.FileName;
    EXPECT_EQ(meta->SubMeta.FileTypes, r.Types) << r.FileName;
  }
}

TEST(MetaFileFactoryTest, UnknownExtensionsGetNoReader)
{
  // A double extension counts only its last part, ".gz", and a name with no dot gets nothing. In
  // "dir.jpg/file" the dot belongs to a directory and is ignored, and the empty name gets nothing
  // too.
  const char* names[] = {"archive.tar.gz", "README", "notes.txt", "dir.jpg/file", ""};
  for (const char* name : names)
    EXPECT_EQ(TMetaFileFactory::CreateMetaForFile(name), nullptr) << name;
  // CreateMetaForExt takes the extension with its leading dot, in any case; without the dot there
  // is no match.
  EXPECT_NE(TMetaFileFactory::CreateMetaForExt(".TIF"), nullptr);
  EXPECT_EQ(TMetaFileFactory::CreateMetaForExt("tif"), nullptr);
}

TEST(MetaFileFactoryTest, EveryListedExtensionIsRegisteredOnce)
{
  const char* exts[] = {
      ".jpg", ".jpeg", ".jpe", ".jif", ".jfif", ".jfi", ".mpo", ".png", ".gif", ".bmp", ".tiff", ".tif", ".dng",
      ".cr2", ".3fr", ".arw", ".srf", ".sr2", ".pef", ".dcr", ".kdc", ".erf", ".nrw", ".nef", ".orf", ".rw2",
      ".wmv", ".asf", ".wma", ".avi", ".webp", ".wav", ".mov", ".m4v", ".qt", ".m4a", ".m4b", ".m4p", ".heic",
      ".cr3", ".heif", ".hif", ".avci", ".mp4", ".ico", ".cur", ".psd", ".mp3", ".xcf", ".svg", ".flac", ".docx",
      ".docm", ".pptx", ".pptm", ".xlsx", ".xlsm", ".odt", ".odp", ".ods", ".aif", ".aiff", ".aifc", ".exe", ".ai",
      ".apng", ".arq", ".avif", ".bpg", ".ciff", ".crw", ".fff", ".flif", ".jp2", ".jpf", ".jpx", ".jpm", ".jps",
      ".pns", ".k25", ".lif", ".mrw", ".ori", ".pcd", ".pct", ".pcx", ".psp", ".raf", ".rwl", ".rwz", ".srw", ".aa",
      ".aac", ".aax", ".ape", ".mka", ".ogg", ".opus", ".ra", ".wv", ".360", ".crm", ".mj2", ".m2v", ".mkv",
      ".mpeg", ".mpg", ".mqv", ".ogv", ".rv", ".rm", ".webm", ".pdf", ".doc", ".xls", ".ppt", ".dot", ".rtf"};
  // Guards the list itself: adding or dropping an entry changes the count from 118.
  EXPECT_EQ(sizeof exts / sizeof exts[0], 118u);
  for (const char* ext : exts)
    EXPECT_NE(TMetaFileFactory::Find(ext), nullptr) << ext;
  // ".JPG" is already registered as ".jpg", so registering it again throws, which shows that the
  // registry compares extensions without regard to case.
  EXPECT_THROW(TMetaFileFactory::RegisterClass({".JPG"}, MetaClassOf<TJpegMeta>(), {mftImage}), std::invalid_argument);
}

TEST(MetaFileFactoryTest, FileTypeNames)
{
  // Without a hook the name is the upper-cased extension with its dot, and a name without an
  // extension gives an empty string.
  EXPECT_EQ(TMetaFileFactory::GetFileTypeName("/x/Photo.jpg"), ".JPG");
  EXPECT_EQ(TMetaFileFactory::GetFileTypeName("README"), "");
  TMetaFileFactory::SetFileTypeNameHook([](const std::string& Name) {
    return Name == "a.jpg" ? std::string("JPEG image") : std::string();
  });
  EXPECT_EQ(TMetaFileFactory::GetFileTypeName("a.jpg"), "JPEG image");
  // A hook that returns an empty string falls back to the extension form.
  EXPECT_EQ(TMetaFileFactory::GetFileTypeName("b.zzz9"), ".ZZZ9");
  // Removing the hook keeps later tests on the default naming.
  TMetaFileFactory::SetFileTypeNameHook(nullptr);
}

} // namespace
