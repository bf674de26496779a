#include "engine/DateTags.h"

#include "engine/TagParser.h"

void RegisterDateTags(TTagParser& Parser)
{
  // No method of this family is built yet: its names keep giving empty values.
  (void)Parser;
}
