#pragma once

class TTagParser;

// The name, folder, file and text tags: binds the methods of this family to their names in the parser's table.
void RegisterNameTags(TTagParser& Parser);
