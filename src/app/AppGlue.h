/*
 * Fixed answers in the glue namespace: a light theme, a red error colour, help and bounds calls
 * that do nothing, and a bracket check.
 */
#pragma once
// Temporary stand-ins until the window helpers land.
#include <QColor>
#include <QString>
#include <QWidget>
#include <string>
#include <vector>
#include "InsertTagPages.h"

namespace glue {
inline bool DarkTheme() { return false; }
inline QColor ErrorColor() { return QColor(0xFF, 0x1B, 0x25); }
inline void OpenHelp(const QString&) {}
inline void RestoreFormBounds(QWidget*) {}
inline void SaveFormBounds(QWidget*) {}
// Returns 100 when '<' and '>' occur equally often, else 116: "<a>" gives 100, "<a" gives 116.
inline int CheckTemplate(const std::string& T)
{
  int lt = 0, gt = 0;
  for (char c : T) { lt += c == '<'; gt += c == '>'; }
  return lt == gt ? 100 : 116;
}
} // namespace glue
