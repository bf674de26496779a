#pragma once

class TTagParser;

// The date and time tags: binds the methods of this family to their names in the parser's table.
void RegisterDateTags(TTagParser& Parser);
