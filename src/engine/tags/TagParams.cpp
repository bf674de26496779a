/*
 * Reads a tag's parameters by position as 32-bit numbers, with a default for a parameter the tag
 * lacks.
 */
#include "engine/tags/TagParams.h"

#include "util/DateTime.h"
#include "util/IniFile.h"

int32_t TagParamNumber(const TTagParams& Params, size_t Index, int32_t Default)
{
  if (Index >= Params.size()) return Default;
  int32_t Value = 0;
  if (!TryParseInt32(Params[Index], Value))
    throw EConvertError("\"" + Params[Index] + "\" is not a valid integer value");
  return Value;
}

int32_t TagParamNumberOr(const TTagParams& Params, size_t Index, int32_t Default)
{
  int32_t Value = Default;
  // Value is reset to Default after a failed parse, whatever the parse left in it.
  if (Index < Params.size() && !TryParseInt32(Params[Index], Value)) Value = Default;
  return Value;
}
