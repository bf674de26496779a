/*
 * Hands the whole file, from byte zero, to the Exif child with this reader's header magic.
 */
#include "metadata/formats/TiffMeta.h"

#include "metadata/formats/Exif.h"

void TTiffMeta::LoadFromStream(TMetaStream& Stream)
{
  TExif& exif = SubMeta.GetOrCreate<TExif>(4);
  exif.AltMagic = TiffMagic();
  Stream.SetPosition(0);
  exif.LoadFromStream(Stream);
}
