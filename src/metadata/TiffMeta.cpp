/*
 * Reads a TIFF file as one EXIF block from byte 0, whose header may carry TiffMagic() instead of
 * 42.
 */
#include "metadata/TiffMeta.h"

#include "metadata/Exif.h"

void TTiffMeta::LoadFromStream(TMetaStream& Stream)
{
  TExif& exif = SubMeta.GetOrCreate<TExif>(4);
  exif.AltMagic = TiffMagic();
  Stream.SetPosition(0);
  exif.LoadFromStream(Stream);
}
