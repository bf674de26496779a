#pragma once

class TTagParser;

// The media, GPS and exiftool tags: binds the methods of this family to their names in the parser's table.
void RegisterMediaTags(TTagParser& Parser);
