#include "engine/NameTags.h"

#include "engine/TagParser.h"

void RegisterNameTags(TTagParser& Parser)
{
  // No method of this family is built yet: its names keep giving empty values.
  (void)Parser;
}
