#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "metadata/MetaStream.h"
#include "util/DateTime.h"

enum TMetaFileType : uint8_t { mftUnknown = 0, mftOther = 1, mftImage = 2, mftVideo = 3, mftAudio = 4, mftDocument = 5 };

// A set of file kinds in one byte: bit n stands for the kind of value n.
class TMetaFileTypes {
public:
  constexpr TMetaFileTypes() = default;
  constexpr TMetaFileTypes(std::initializer_list<TMetaFileType> Types)
  {
    for (TMetaFileType t : Types)
      FBits = static_cast<uint8_t>(FBits | 1u << t);
  }
  static constexpr TMetaFileTypes FromBits(uint8_t Bits)
  {
    TMetaFileTypes r;
    r.FBits = Bits;
    return r;
  }
  constexpr uint8_t Bits() const { return FBits; }
  constexpr bool Contains(TMetaFileType T) const { return (FBits >> T) & 1u; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TMetaFileTypes operator|(TMetaFileTypes O) const { return FromBits(static_cast<uint8_t>(FBits | O.FBits)); }
  constexpr bool operator==(const TMetaFileTypes&) const = default;

private:
  uint8_t FBits = 0;
};

// Key (lower-cased) to value; the first value stored for a key wins. Every key new to a
// dictionary is registered in MetaKeyRegistry with the dictionary's file kinds.
class TMetaDataDictionary {
public:
  TMetaFileTypes FileTypes;

  // Adds the pair unless the key is present; empty texts are not filtered here.
  void AddValue(const std::string& Key, const std::string& Value);
  // Stores Value for the key, replacing a value that is there.
  void SetValue(const std::string& Key, const std::string& Value);
  // Appends Text to the value of the key in place (so joining many repeats stays linear);
  // adds the pair when the key is absent.
  void AppendValue(const std::string& Key, const std::string& Text);
  // The value of a key already lower-cased, or null.
  const std::string* Find(const std::string& LowerKey) const;
  bool Contains(const std::string& Key) const;
  size_t Count() const { return FItems.size(); }
  const std::unordered_map<std::string, std::string>& Items() const { return FItems; }

private:
  std::unordered_map<std::string, std::string> FItems;
};

class TMetaData;

// Owned child parsers in ascending priority, plus the file kinds every child receives.
class TMetaDataList {
public:
  TMetaFileTypes FileTypes;

  template <class T> T& AddNew(int32_t Priority);
  // The child of exactly this class (a derived class does not match), or null.
  template <class T> T* FindByClass() const;
  // How every reader gets a child parser: a second block of the same kind is read by the
  // child that exists, into the same dictionary. Priority counts only on creation.
  template <class T> T& GetOrCreate(int32_t Priority);

  size_t Count() const { return FItems.size(); }
  TMetaData& operator[](size_t Index) const { return *FItems[Index]; }
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

private:
  void Insert(std::unique_ptr<TMetaData> Child, int32_t Priority);
  std::vector<std::unique_ptr<TMetaData>> FItems;
};

// Base of every metadata reader and embedded-block parser: a flat dictionary of text values
// and the child parsers of the blocks embedded in what it reads.
class TMetaData {
public:
  TMetaDataList SubMeta;
  int32_t Priority = 0;
  TMetaFileTypes FileTypes;
  TMetaDataDictionary Values;

  TMetaData() = default;
  virtual ~TMetaData() = default;
  TMetaData(const TMetaData&) = delete;
  TMetaData& operator=(const TMetaData&) = delete;

  // Stores the pair unless Key or Value is empty; the first value of a key wins.
  virtual void AddValue(const std::string& Key, const std::string& Value);
  // Parses the stream from its position. Malformed input raises EMetaParseError; the values
  // stored until then stay.
  virtual void LoadFromStream(TMetaStream& Stream);
  // Opens the file read-only (EFOpenError when it cannot) and reads it with LoadFromStream.
  virtual void LoadFromFile(const std::string& FileName);
  // Own values first, then the children in ascending priority, depth first; "" when none.
  virtual std::string GetValue(const std::string& Key) const;
  // 0 when the value is empty or not an integer.
  virtual int32_t GetInteger(const std::string& Key) const;
  // StrToMetaDateTime of the value: raises EConvertError for a malformed date.
  virtual TDateTime GetDateTime(const std::string& Key) const;

  void AddInteger(const std::string& Key, int32_t Value);
  std::string GetFirstValue(const std::vector<std::string>& Keys) const;
  int32_t GetFirstInteger(const std::vector<std::string>& Keys) const;
  void SetFileTypes(TMetaFileTypes Types);
  // The value of a key in this object's tree, or null (Key lower-cased already).
  const std::string* FindValue(const std::string& LowerKey) const;

  // Key from a name of a structured format: dc:title gives Title, meta:initial-creator
  // InitialCreator, "#comment" "".
  static std::string NormalizeKeyName(const std::string& Name);
};

template <class T> T& TMetaDataList::AddNew(int32_t Priority)
{
  auto child = std::make_unique<T>();
  T& ref = *child;
  Insert(std::move(child), Priority);
  return ref;
}

template <class T> T* TMetaDataList::FindByClass() const
{
  for (const auto& c : FItems) {
    const TMetaData& child = *c;
    if (typeid(child) == typeid(T))
      return static_cast<T*>(c.get());
  }
  return nullptr;
}

template <class T> T& TMetaDataList::GetOrCreate(int32_t Priority)
{
  if (T* found = FindByClass<T>())
    return *found;
  return AddNew<T>(Priority);
}

// ASCII A-Z lower-cased, anything else unchanged.
std::string MetaLowerKey(const std::string& Key);

// A metadata date (local time): "yyyy?mm?dd", or a date-time of 19 characters or more with
// the parts at fixed positions (any separators, zone suffix ignored; a "utc" prefix converts
// from UTC); anything else 0. Raises EConvertError for a part that is not a number or a date
// that does not exist.
TDateTime StrToMetaDateTime(const std::string& Text);

// Fills List ("Name=Value" lines) from the one-line form key:"value"; with "$?$34$:$" for a
// double quote and "$?$59$:$" for a semicolon inside values.
void StringsFromMetaString(std::vector<std::string>& List, const std::string& Text);
