#include "engine/MediaTags.h"

#include "engine/TagParser.h"

void RegisterMediaTags(TTagParser& Parser)
{
  // No method of this family is built yet: its names keep giving empty values.
  (void)Parser;
}
