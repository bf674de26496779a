#pragma once
#include "GuiHelper.h"

#include <QApplication>
#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPalette>
#include <QRect>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>
#include <string>

// How far apart two colours stand for the eye: the ratio of their relative luminances (each
// plus 0.05), 1 for equal colours and 21 for black on white.
inline double ContrastRatio(const QColor& A, const QColor& B)
{
  auto channel = [](double C) {
    C /= 255.0;
    return C <= 0.03928 ? C / 12.92 : std::pow((C + 0.055) / 1.055, 2.4);
  };
  auto luminance = [&](const QColor& C) {
    return 0.2126 * channel(C.red()) + 0.7152 * channel(C.green()) + 0.0722 * channel(C.blue());
  };
  const double a = luminance(A) + 0.05, b = luminance(B) + 0.05;
  return std::max(a, b) / std::min(a, b);
}

// The strongest contrast against Background along the middle row of Area. An unchecked box
// whose fill is its background's colour shows only through its frame, so for it this is the
// frame's contrast.
inline double StrongestContrast(const QImage& Image, const QRect& Area, const QColor& Background)
{
  const int y = Area.center().y();
  double best = 1;
  for (int x = std::max(0, Area.left()); x <= std::min(Image.width() - 1, Area.right()); ++x)
    best = std::max(best, ContrastRatio(Image.pixelColor(x, y), Background));
  return best;
}

// Fusion's own light frame of a check box stands at about 1.9 : 1 against its white fill; the
// dark frame it drew on a dark view stood at 1.05 : 1, which nobody sees.
constexpr double VisibleFrameContrast = 1.6;

// Restores the application's style, palette, icon themes and theme colours when it goes, so
// a test that applies colour modes leaves the next one the look it found.
class TColorModeRestorer {
public:
  TColorModeRestorer()
    : FStyle(qApp->style()->name()), FPalette(qApp->palette()), FTheme(QIcon::themeName()),
      FFallback(QIcon::fallbackThemeName()), FMode(TAppGuiHelper::PreferredColorMode),
      FDark(TAppGuiHelper::IsDarkMode)
  {
  }
  ~TColorModeRestorer()
  {
    qApp->setStyle(QStyleFactory::create(FStyle.isEmpty() ? QString("Fusion") : FStyle));
    qApp->setPalette(FPalette);
    QIcon::setThemeName(FTheme);
    QIcon::setFallbackThemeName(FFallback);
    TAppGuiHelper::PreferredColorMode = FMode;
    TAppGuiHelper::InitThemeColors(FDark);
  }
  TColorModeRestorer(const TColorModeRestorer&) = delete;
  TColorModeRestorer& operator=(const TColorModeRestorer&) = delete;

private:
  QString FStyle;
  QPalette FPalette;
  QString FTheme, FFallback;
  std::string FMode;
  bool FDark;
};
