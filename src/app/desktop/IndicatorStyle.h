#pragma once
#include <QPalette>
#include <QProxyStyle>

// Fusion, with check boxes and radio buttons that stay visible on a dark palette. Fusion
// draws their frame from the Window colour, darkened: on a dark palette that frame is as dark
// as the box's fill and the view behind it, so an unchecked box cannot be seen (in the grid,
// in menus, in dialogs). Those indicators get a palette whose Window role gives a frame
// between the box's fill and its text; everything else is drawn as Fusion draws it.
class TIndicatorStyle : public QProxyStyle {
public:
  TIndicatorStyle();

  void drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                     const QWidget* Widget = nullptr) const override;

  // The palette the indicators are drawn with; a light one is returned as it is.
  static QPalette IndicatorPalette(const QPalette& Palette);
};
