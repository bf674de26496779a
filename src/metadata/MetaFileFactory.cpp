/*
 * Maps lower-cased file extensions to a reader constructor and the file kinds that extension
 * stands for, in one process-wide table filled while this unit's statics are initialized. Find
 * lowers the extension and looks it up. CreateMetaForExt builds the reader and stamps the entry's
 * kinds on it, and CreateMetaForFile first cuts the extension from the name with
 * MetaFileExtension. GetFileTypeName asks the installed hook first and otherwise falls back to the
 * upper-cased extension. Registration refuses a duplicate, so an extension never has two readers.
 */
#include "metadata/MetaFileFactory.h"

#include <stdexcept>

#include "metadata/formats/AiffMeta.h"
#include "metadata/formats/AsfMeta.h"
#include "metadata/formats/BmpMeta.h"
#include "metadata/formats/ExeMeta.h"
#include "metadata/formats/ExifToolMeta.h"
#include "metadata/formats/FlacMeta.h"
#include "metadata/formats/GifMeta.h"
#include "metadata/formats/IcoMeta.h"
#include "metadata/formats/JpegMeta.h"
#include "metadata/formats/Mp3Meta.h"
#include "metadata/formats/OOXmlMeta.h"
#include "metadata/formats/OdfMeta.h"
#include "metadata/formats/PngMeta.h"
#include "metadata/formats/PsdMeta.h"
#include "metadata/formats/QtffMeta.h"
#include "metadata/formats/RW2Meta.h"
#include "metadata/formats/RiffMeta.h"
#include "metadata/formats/SvgMeta.h"
#include "metadata/formats/TiffMeta.h"
#include "metadata/formats/XcfMeta.h"
#include "util/TextUtils.h"

namespace {

// A function-local static, so the table already exists when the initializer of DefaultsRegistered
// fills it, whatever order the program's static objects are built in. The constructor argument
// only sets the starting bucket count, and the map grows past it as needed.
std::unordered_map<std::string, TMetaFileFactoryEntry>& Table()
{
  static std::unordered_map<std::string, TMetaFileFactoryEntry> table(117);
  return table;
}

// The same function-local pattern is used so the hook is never read before it is built. It stays
// an empty std::function until SetFileTypeNameHook runs, and GetFileTypeName tests for that.
std::function<std::string(const std::string&)>& TypeNameHook()
{
  static std::function<std::string(const std::string&)> hook;
  return hook;
}

// Filled with the program's start, before any window.
const bool DefaultsRegistered = (TMetaFileFactory::RegisterDefaults(), true);

} // namespace

// Each extension is lower-cased before insertion, so ".JPG" and ".jpg" collide. emplace leaves the
// existing entry in place and reports false, and that triggers the throw; extensions earlier in
// the same call stay registered.
void TMetaFileFactory::RegisterClass(const std::vector<std::string>& Extensions, TMetaClass MetaClass,
                                     TMetaFileTypes FileTypes)
{
  // One entry is copied into the table under each extension, so every extension in the list gets
  // the same class and kinds.
  TMetaFileFactoryEntry entry{MetaClass, FileTypes};
  for (const std::string& ext : Extensions)
    if (!Table().emplace(MetaLowerKey(ext), entry).second)
      throw std::invalid_argument("Duplicates not allowed (" + ext + ")");
}

// One class may be registered several times with different kinds: TAsfMeta is video for .wmv but
// audio for .wma. The reader later receives the kinds of the extension it was made for.
void TMetaFileFactory::RegisterDefaults()
{
  const TMetaFileTypes image{mftImage}, video{mftVideo}, audio{mftAudio}, document{mftDocument}, other{mftOther};
  RegisterClass({".jpg", ".jpeg", ".jpe", ".jif", ".jfif", ".jfi", ".mpo"}, MetaClassOf<TJpegMeta>(), image);
  RegisterClass({".png"}, MetaClassOf<TPngMeta>(), image);
  RegisterClass({".gif"}, MetaClassOf<TGifMeta>(), image);
  RegisterClass({".bmp"}, MetaClassOf<TBmpMeta>(), image);
  RegisterClass({".tiff", ".tif", ".dng", ".cr2", ".3fr", ".arw", ".srf", ".sr2", ".pef", ".dcr", ".kdc", ".erf",
                 ".nrw", ".nef", ".orf"},
                MetaClassOf<TTiffMeta>(), image);
  RegisterClass({".rw2"}, MetaClassOf<TRW2Meta>(), image);
  RegisterClass({".wmv", ".asf"}, MetaClassOf<TAsfMeta>(), video);
  RegisterClass({".wma"}, MetaClassOf<TAsfMeta>(), audio);
  RegisterClass({".avi"}, MetaClassOf<TRiffMeta>(), video);
  RegisterClass({".webp"}, MetaClassOf<TRiffMeta>(), image);
  RegisterClass({".wav"}, MetaClassOf<TRiffMeta>(), audio);
  RegisterClass({".mov", ".m4v", ".qt"}, MetaClassOf<TQtffMeta>(), video);
  RegisterClass({".m4a", ".m4b", ".m4p"}, MetaClassOf<TQtffMeta>(), audio);
  RegisterClass({".heic", ".cr3", ".heif", ".hif", ".avci"}, MetaClassOf<TQtffMeta>(), image);
  // .mp4 is the one entry with two kinds: video | audio sets bits 3 and 4, so the byte is 8 + 16 =
  // 24.
  RegisterClass({".mp4"}, MetaClassOf<TQtffMeta>(), video | audio);
  RegisterClass({".ico", ".cur"}, MetaClassOf<TIcoMeta>(), image);
  RegisterClass({".psd"}, MetaClassOf<TPsdMeta>(), image);
  RegisterClass({".mp3"}, MetaClassOf<TMp3Meta>(), audio);
  RegisterClass({".xcf"}, MetaClassOf<TXcfMeta>(), image);
  RegisterClass({".svg"}, MetaClassOf<TSvgMeta>(), image);
  RegisterClass({".flac"}, MetaClassOf<TFlacMeta>(), audio);
  RegisterClass({".docx", ".docm", ".pptx", ".pptm", ".xlsx", ".xlsm"}, MetaClassOf<TOOXmlMeta>(), document);
  RegisterClass({".odt", ".odp", ".ods"}, MetaClassOf<TOdfMeta>(), document);
  RegisterClass({".aif", ".aiff", ".aifc"}, MetaClassOf<TAiffMeta>(), audio);
  RegisterClass({".exe"}, MetaClassOf<TExeMeta>(), other);
  // Every remaining extension goes to TExifToolMeta. It is registered in four calls so that each
  // group carries its own kind.
  RegisterClass({".ai", ".apng", ".arq", ".avif", ".bpg", ".ciff", ".crw", ".fff", ".flif", ".jp2", ".jpf", ".jpx",
                 ".jpm", ".jps", ".pns", ".k25", ".lif", ".mrw", ".ori", ".pcd", ".pct", ".pcx", ".psp", ".raf",
                 ".rwl", ".rwz", ".srw"},
                MetaClassOf<TExifToolMeta>(), image);
  RegisterClass({".aa", ".aac", ".aax", ".ape", ".mka", ".ogg", ".opus", ".ra", ".wv"}, MetaClassOf<TExifToolMeta>(),
                audio);
  RegisterClass({".360", ".crm", ".mj2", ".m2v", ".mkv", ".mpeg", ".mpg", ".mqv", ".ogv", ".rv", ".rm", ".webm"},
                MetaClassOf<TExifToolMeta>(), video);
  RegisterClass({".pdf", ".doc", ".xls", ".ppt", ".dot", ".rtf"}, MetaClassOf<TExifToolMeta>(), document);
}

// The pointer refers into the table. It stays valid later, because an unordered_map keeps its
// elements in place on rehash and entries are never erased here.
const TMetaFileFactoryEntry* TMetaFileFactory::Find(const std::string& Ext)
{
  (void)DefaultsRegistered;
  // The same lower-casing as RegisterClass is applied, so a lookup of ".Jpeg" finds the ".jpeg"
  // entry.
  auto it = Table().find(MetaLowerKey(Ext));
  return it == Table().end() ? nullptr : &it->second;
}

std::unique_ptr<TMetaData> TMetaFileFactory::CreateMetaForExt(const std::string& Ext)
{
  const TMetaFileFactoryEntry* entry = Find(Ext);
  // An unknown extension gives null, and so does an entry whose class pointer is null.
  if (!entry || !entry->MetaClass)
    return nullptr;
  std::unique_ptr<TMetaData> meta = entry->MetaClass();
  // The new reader takes its kinds from the table entry, not from the class. A TQtffMeta made for
  // ".m4a" gets audio, while one made for ".heic" gets image.
  meta->SetFileTypes(entry->FileTypes);
  return meta;
}

std::unique_ptr<TMetaData> TMetaFileFactory::CreateMetaForFile(const std::string& FileName)
{
  return CreateMetaForExt(MetaFileExtension(FileName));
}

// The case of the extension is kept as it is in the name: "IMG.1/photo.JPG" gives ".JPG", and Find
// lowers it later.
std::string MetaFileExtension(const std::string& FileName)
{
  const std::size_t dot = ExtensionDot(FileName);
  return dot == std::string::npos ? std::string() : FileName.substr(dot);
}

void TMetaFileFactory::SetFileTypeNameHook(std::function<std::string(const std::string&)> Hook)
{
  TypeNameHook() = std::move(Hook);
}

std::string TMetaFileFactory::GetFileTypeName(const std::string& FileName)
{
  // The hook is called only when one is installed. An empty answer counts the same as having no
  // hook.
  std::string name = TypeNameHook() ? TypeNameHook()(FileName) : std::string();
  if (!name.empty())
    return name;
  std::string ext = MetaFileExtension(FileName);
  // Only ASCII a-z are upper-cased: "photo.jpeg" gives ".JPEG", and a name without an extension
  // gives "".
  for (char& c : ext)
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 32);
  return ext;
}
