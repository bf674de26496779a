#pragma once
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

// What a column of the file grid shows. 0 to 2 are accepted when read but never created.
enum TColumnType : uint8_t {
  ctNone = 0,
  ctNone1 = 1,
  ctNone2 = 2,
  ctMetadata = 3, // the metadata field named by the column's field
  ctError = 4,
  ctFilename = 5,
  ctNewFilename = 6,
  ctPath = 7,
  ctNewPath = 8,
  ctSize = 9,
  ctCreatedDate = 10,
  ctNewCreatedDate = 11,
  ctModifiedDate = 12,
  ctNewModifiedDate = 13,
  ctExtension = 14,
};

enum class TColumnAlign : uint8_t { Left, Right };

// A column layout that cannot be read, such as "Invalid column type: 15".
class EColumnError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// One column of the file grid.
class TColumn {
public:
  // Type 0, no field, width 150, left aligned.
  TColumn();
  TColumn(TColumnType Type, const std::string& Field);

  // Setting the type or the field sets the caption anew: the caption's text in the current
  // language, the field itself for a metadata column. A later language switch keeps it.
  void SetType(TColumnType Value);
  void SetField(const std::string& Value);
  // Limited to 30 to 1000.
  void SetWidth(int64_t Value);

  const std::string& Caption() const { return FCaption; }
  TColumnType Type() const { return FType; }
  const std::string& Field() const { return FField; }
  bool Sortable() const { return FSortable; }
  int32_t Width() const { return FWidth; }
  TColumnAlign Alignment = TColumnAlign::Left;

  // "type" (required, 0 to 14), "field", "width" (100 when missing), "align" ("right").
  static TColumn LoadFromJSON(const nlohmann::ordered_json& Object);
  nlohmann::ordered_json SaveToJSON() const;

private:
  void UpdateCaption();

  std::string FCaption;
  TColumnType FType = ctNone;
  std::string FField;
  bool FSortable = true;
  int32_t FWidth = 150;
};

// An ordered column layout that owns its columns.
class TColumnList {
public:
  TColumnList() = default;
  TColumnList(const TColumnList& Other);
  TColumnList& operator=(const TColumnList& Other);
  TColumnList(TColumnList&&) noexcept = default;
  TColumnList& operator=(TColumnList&&) noexcept = default;

  void Clear() { Items.clear(); }
  size_t Count() const { return Items.size(); }
  TColumn& operator[](size_t Index) { return *Items.at(Index); }
  const TColumn& operator[](size_t Index) const { return *Items.at(Index); }
  TColumn& Add(const TColumn& Column);
  void Delete(size_t Index);

  // Without an array the list stays as it is. With one, the list is read anew; raises
  // EColumnError for an element that is not an object or has no valid "type", and then
  // keeps the columns read before it.
  void LoadFromJSON(const nlohmann::ordered_json* Array);
  nlohmann::ordered_json SaveToJSON() const;

  // Filename, New Filename, Path, Error, each 150 wide.
  static TColumnList CreateDefault();
  // Every column the chooser offers; without Extension and Size for folders.
  static TColumnList CreateFull(bool ForFolders);
  void ResetToDefault();
  // The New Path column follows the batch mode: added for move and copy, gone for rename.
  void AddNewPathColumn();
  void RemoveNewPathColumn();
  // The first column of Type whose field equals Field (case counts); an empty Field matches
  // any field. -1 or nullptr when there is none.
  int IndexOfType(TColumnType Type, const std::string& Field = {}) const;
  TColumn* FindByType(TColumnType Type, const std::string& Field = {});

private:
  std::vector<std::unique_ptr<TColumn>> Items;
};
