/*
 * Fetches vocabulary texts as QStrings, fills in their placeholders, recolours label text and
 * shows modal message boxes. All three boxes go through RunBox, which builds a plain-text box,
 * tags it with an objectName and attaches it to its owner before running it.
 */
#include "AppMessages.h"

#include "WindowOwner.h"
#include "strings/Lang.h"

#include <QPalette>
#include <QRegularExpression>

QString LangQ(const char* Name) { return QString::fromStdString(LangText(Name)); }

QString LangFormat(const char* Name, const QStringList& Args)
{
  const QString text = LangQ(Name);
  static const QRegularExpression placeholder("%[ds]");
  QString result;
  qsizetype from = 0, next = 0;
  // Each "%d" or "%s" match takes the next argument. Once Args runs out, the placeholder stays as
  // written, so "%d of %s" with {"3"} gives "3 of %s".
  for (auto it = placeholder.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    result += text.mid(from, m.capturedStart() - from);
    result += next < Args.size() ? Args[next++] : m.captured();
    from = m.capturedEnd();
  }
  return result + text.mid(from);
}

void SetTextColor(QWidget* Label, const QColor& Color)
{
  QPalette palette = Label->palette();
  palette.setColor(QPalette::WindowText, Color.isValid() ? Color : QPalette().color(QPalette::WindowText));
  Label->setPalette(palette);
}

namespace {

int RunBox(QWidget* Owner, QMessageBox::Icon Icon, const QString& Text, QMessageBox::StandardButtons Buttons,
           const QString& Title = QStringLiteral("Tolvane"))
{
  QMessageBox box(Icon, Title, Text, Buttons);
  box.setObjectName("MessageBox");
  // Plain text, so markup in a message shows literally.
  box.setTextFormat(Qt::PlainText);
  SetWindowOwner(&box, Owner);
  return box.exec();
}

} // namespace

void ShowErrorBox(QWidget* Owner, const QString& Text, const QString& Title)
{
  RunBox(Owner, QMessageBox::Critical, Text, QMessageBox::Ok, Title);
}

void ShowInfoBox(QWidget* Owner, const QString& Text)
{
  RunBox(Owner, QMessageBox::Information, Text, QMessageBox::Ok);
}

bool AskYesNo(QWidget* Owner, const QString& Text)
{
  return RunBox(Owner, QMessageBox::Question, Text, QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}
