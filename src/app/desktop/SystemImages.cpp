/*
 * Maps file and folder names to small icons by MIME type, guessed from the extension alone, and
 * keeps each distinct icon once in a shared cache. IconIndexOf fills the cache and returns an
 * index, Icon reads that index back, and TypeName gives the type's description. InstallHooks hands
 * IconIndexOf and TypeName to the engine's item info and the metadata factory, so items hold only
 * an integer.
 */
#include "desktop/SystemImages.h"
#include "engine/items/ItemFileInfo.h"
#include "metadata/MetaFileFactory.h"

#include <QFileIconProvider>
#include <QMimeDatabase>
#include <map>
#include <vector>

namespace {

// ByName lets two MIME types whose icon has the same name share one slot in Icons.
struct TCache {
  std::vector<QIcon> Icons;
  std::map<QString, int> ByName;
  std::map<QString, int> ByType; // MIME type name -> index, so each type is looked up once
};

// One cache for the whole process, built on the first call.
TCache& Cache()
{
  static TCache cache;
  return cache;
}

} // namespace

int TSystemImages::IconIndexOf(const std::string& Path, bool IsFile)
{
  TCache& cache = Cache();
  QMimeType type;
  if (IsFile) type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(Path), QMimeDatabase::MatchExtension);
  // Folders skip the MIME lookup and all share the one key inode/directory.
  const QString typeName = IsFile ? type.name() : QStringLiteral("inode/directory");
  // Building an icon (and decoding the fallback image) is far dearer than the type lookup.
  if (auto known = cache.ByType.find(typeName); known != cache.ByType.end()) return known->second;

  QString name;
  QIcon icon;
  if (IsFile) {
    name = type.iconName();
    icon = QIcon::fromTheme(name, QIcon::fromTheme(type.genericIconName()));
    // Types without a theme icon all fall back to the name "file", so they share a single slot.
    if (icon.isNull()) {
      name = "file";
      icon = QFileIconProvider().icon(QFileIconProvider::File);
    }
  } else {
    name = "inode-directory";
    icon = QIcon::fromTheme(name);
    if (icon.isNull()) icon = QFileIconProvider().icon(QFileIconProvider::Folder);
  }
  int index = -1;
  if (!icon.isNull()) {
    auto it = cache.ByName.find(name);
    if (it != cache.ByName.end()) {
      index = it->second;
    } else {
      cache.Icons.push_back(icon);
      index = static_cast<int>(cache.Icons.size()) - 1;
      cache.ByName.emplace(name, index);
    }
  }
  // A miss is stored too, as -1, so a type with no icon is never looked up again.
  cache.ByType.emplace(typeName, index);
  return index;
}

QIcon TSystemImages::Icon(int Index)
{
  const TCache& cache = Cache();
  // Any index outside the cache, -1 included, gives a null icon.
  return Index >= 0 && Index < static_cast<int>(cache.Icons.size()) ? cache.Icons[static_cast<size_t>(Index)] : QIcon();
}

std::string TSystemImages::TypeName(const std::string& FileName)
{
  const QMimeType type = QMimeDatabase().mimeTypeForFile(QString::fromStdString(FileName), QMimeDatabase::MatchExtension);
  // An unknown or default type gives "" rather than a generic description.
  if (!type.isValid() || type.isDefault()) return {};
  return type.comment().toStdString();
}

void TSystemImages::InstallHooks()
{
  ItemFileInfoHooks().IconIndex = [](const std::string& FileName, bool IsFolder) {
    return IconIndexOf(FileName, !IsFolder);
  };
  TMetaFileFactory::SetFileTypeNameHook(&TypeName);
}
