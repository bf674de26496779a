#pragma once
#include <QLabel>

// A label that acts as a link: plain text, the hand cursor, and a click signal. Its colour is
// the caller's (blue, or the theme's text colour in dark windows).
class TLinkLabel : public QLabel {
  Q_OBJECT
public:
  explicit TLinkLabel(QWidget* Parent = nullptr);

signals:
  void clicked();

protected:
  void mouseReleaseEvent(QMouseEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;
};

// The colour of link texts: blue, or the default text colour in the dark theme.
QColor LinkColor();
