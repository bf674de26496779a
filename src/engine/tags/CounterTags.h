#pragma once

class TTagParser;

// The counter and random tags: binds the methods of this family to their names in the parser's table.
void RegisterCounterTags(TTagParser& Parser);
