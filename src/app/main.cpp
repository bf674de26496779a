#include "Startup.h"

#include <clocale>

int main(int argc, char** argv)
{
  // Regional settings (decimal separator, date formats, code page) come from the C locale.
  std::setlocale(LC_ALL, "");
  return RunTolvane(argc, argv);
}
