#pragma once
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "metadata/MetaData.h"

// A reader class: makes a new, empty reader of that class.
using TMetaClass = std::unique_ptr<TMetaData> (*)();

template <class T> std::unique_ptr<TMetaData> CreateMetaOfClass() { return std::make_unique<T>(); }
template <class T> constexpr TMetaClass MetaClassOf() { return &CreateMetaOfClass<T>; }

struct TMetaFileFactoryEntry {
  TMetaClass MetaClass = nullptr;
  TMetaFileTypes FileTypes;
};

// Chooses an item's reader and file kinds from the extension alone; it never looks into the
// file. The table is filled when the program starts.
class TMetaFileFactory {
public:
  TMetaFileFactory() = delete;

  // Raises std::invalid_argument for an extension already registered.
  static void RegisterClass(const std::vector<std::string>& Extensions, TMetaClass MetaClass, TMetaFileTypes FileTypes);
  static void RegisterDefaults();
  // A new reader with its file kinds set, or null for an extension not in the table.
  static std::unique_ptr<TMetaData> CreateMetaForExt(const std::string& Ext);
  static std::unique_ptr<TMetaData> CreateMetaForFile(const std::string& FileName);
  // The entry of an extension (with its dot, any case), or null.
  static const TMetaFileFactoryEntry* Find(const std::string& Ext);

  // The desktop's description of the file's type; the application installs the hook. Without
  // a hook or with an empty answer: the extension upper-cased (".JPG"), "" without one.
  static std::string GetFileTypeName(const std::string& FileName);
  static void SetFileTypeNameHook(std::function<std::string(const std::string&)> Hook);
};

// The part from the last "." after the last "/", dot included; "" when there is none.
std::string MetaFileExtension(const std::string& FileName);
