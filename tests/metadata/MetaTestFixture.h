#pragma once
#include <clocale>
#include <gtest/gtest.h>

#include "metadata/MetaKeyRegistry.h"

// Tests that store metadata values: each starts with an empty key registry and the C
// number format, and leaves the registry empty again.
class MetaValuesTest : public testing::Test {
protected:
  void SetUp() override
  {
    MetaKeyRegistry().Clear();
    std::setlocale(LC_NUMERIC, "C");
  }
  void TearDown() override { MetaKeyRegistry().Clear(); }
};
