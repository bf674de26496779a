#pragma once
#include <QLabel>

// A label that acts as a link: plain text, the hand cursor, a click signal and the link colour.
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

// The colour of link texts: blue, or the palette's link colour in the dark theme.
QColor LinkColor();
