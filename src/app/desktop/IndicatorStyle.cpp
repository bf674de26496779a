#include "desktop/IndicatorStyle.h"

#include <QStyleFactory>
#include <QStyleOption>

namespace {

QColor Blend(const QColor& From, const QColor& To, double Share)
{
  auto mix = [Share](int A, int B) { return static_cast<int>(A + (B - A) * Share + 0.5); };
  return QColor(mix(From.red(), To.red()), mix(From.green(), To.green()), mix(From.blue(), To.blue()));
}

} // namespace

TIndicatorStyle::TIndicatorStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

QPalette TIndicatorStyle::IndicatorPalette(const QPalette& Palette)
{
  // The box is filled with Base: only a dark fill hides Fusion's frame.
  if (Palette.color(QPalette::Base).lightness() >= 128) return Palette;
  QPalette result = Palette;
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    // Fusion darkens this by about a quarter for the frame: well between fill and text, and a
    // disabled box keeps the dimmer frame its dimmer text gives.
    const QColor frameSource = Blend(Palette.color(group, QPalette::Base), Palette.color(group, QPalette::Text), 0.7);
    result.setColor(group, QPalette::Window, frameSource);
  }
  return result;
}

void TIndicatorStyle::drawPrimitive(PrimitiveElement Element, const QStyleOption* Option, QPainter* Painter,
                                    const QWidget* Widget) const
{
  // The check of a grid or list row and of a menu entry is drawn as PE_IndicatorCheckBox too.
  if (Option && (Element == PE_IndicatorCheckBox || Element == PE_IndicatorRadioButton)) {
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(Option)) {
      QStyleOptionButton copy(*button);
      copy.palette = IndicatorPalette(button->palette);
      QProxyStyle::drawPrimitive(Element, &copy, Painter, Widget);
      return;
    }
    QStyleOption copy(*Option);
    copy.palette = IndicatorPalette(Option->palette);
    QProxyStyle::drawPrimitive(Element, &copy, Painter, Widget);
    return;
  }
  QProxyStyle::drawPrimitive(Element, Option, Painter, Widget);
}
