#pragma once
#include <QMessageBox>
#include <QString>
#include <QStringList>

class QWidget;

class QColor;

// A vocabulary text as a QString.
QString LangQ(const char* Name);
// A vocabulary text with its "%d" and "%s" placeholders filled in order.
QString LangFormat(const char* Name, const QStringList& Args);

// Draws a label's text in Color; an invalid colour gives the palette's default back.
void SetTextColor(QWidget* Label, const QColor& Color);

// Message boxes that stay usable while their owner is disabled (see WindowOwner.h). Each is
// modal and carries the objectName "MessageBox".
void ShowErrorBox(QWidget* Owner, const QString& Text, const QString& Title = QStringLiteral("Tolvane"));
void ShowInfoBox(QWidget* Owner, const QString& Text);
// True for Yes.
bool AskYesNo(QWidget* Owner, const QString& Text);
