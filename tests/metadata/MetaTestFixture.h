#pragma once
#include <gtest/gtest.h>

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
