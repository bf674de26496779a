#pragma once
#include <gtest/gtest.h>
#include <memory>
#include <typeinfo>
#include <vector>

#include "metadata/MetaData.h"
#include "metadata/MetaKeyRegistry.h"
#include "util/LocaleScope.h"

// Tests that store metadata values: each starts with an empty key registry under the C.UTF-8
// locale, and leaves the registry empty and the locale as it was.
class MetaValuesTest : public testing::Test {
protected:
  void SetUp() override { MetaKeyRegistry().Clear(); }
  void TearDown() override { MetaKeyRegistry().Clear(); }

private:
  TLocaleScope FLocale{"C.UTF-8"};
};

// Reads Bytes with the reader from their start; the parse error's message, "" when none.
inline std::string ReadMeta(TMetaData& Meta, const std::string& Bytes)
{
  TMetaMemoryStream s(Bytes);
  try {
    Meta.LoadFromStream(s);
  } catch (const EMetaParseError& e) {
    return e.what();
  }
  return "";
}

// A new reader of class T that has read Bytes without a parse error.
template <class T> std::unique_ptr<T> ReadNew(const std::string& Bytes)
{
  auto meta = std::make_unique<T>();
  EXPECT_EQ(ReadMeta(*meta, Bytes), "") << typeid(T).name();
  return meta;
}

// A row of a reader's table: a file's bytes and the value of one key after reading them (no
// key: no value at all).
struct TMetaRow {
  const char* Name;
  std::string Bytes;
  const char* Key;
  const char* Expected;
};

// Reads each row with a new reader of class T, which must raise no parse error.
template <class T> void ExpectMetaRows(const std::vector<TMetaRow>& Rows)
{
  for (const TMetaRow& r : Rows) {
    MetaKeyRegistry().Clear();
    T meta;
    EXPECT_EQ(ReadMeta(meta, r.Bytes), "") << r.Name;
    if (r.Key)
      EXPECT_EQ(meta.GetValue(r.Key), r.Expected) << r.Name;
    else
      EXPECT_EQ(meta.Values.Count(), 0u) << r.Name;
  }
}
