#pragma once
#include "engine/tags/TagParser.h"

#include <cstddef>
#include <cstdint>

// Reading the parameters of a tag, shared by the tag families.

// No value a tag makes may be longer than a whole path: anything longer could never become a
// name, and a run over many items must not build megabytes per item.
inline constexpr int64_t MaxTagValueLength = 4096;

// The parameter at Index read as a 32-bit whole number, Default when the tag has no such
// parameter. A parameter that is not a number raises EConvertError.
int32_t TagParamNumber(const TTagParams& Params, size_t Index, int32_t Default);
// The same, but a parameter that is not a number gives Default as well.
int32_t TagParamNumberOr(const TTagParams& Params, size_t Index, int32_t Default);
