#pragma once
#include <gtest/gtest.h>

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
