// Every text of the program's windows has a German translation: the texts of every stored
// window definition (.ui) and every tr() text of the window code, looked up in the German
// catalogue the build made, as the program looks them up (context first, then the text
// alone). A window added later without its German texts is reported here, text by text.
#include "common/TestEnv.h"
#include "strings/MoCatalogue.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct TWindowText {
  QString File;
  QString Context;
  QString Text;
};

QString SourceRoot() { return QStringLiteral(TOLVANE_SOURCE_DIR) + "/src/app"; }

QStringList FilesOf(const QString& Pattern)
{
  QStringList files;
  QDirIterator it(SourceRoot(), {Pattern}, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) files << it.next();
  files.sort();
  return files;
}

// A text worth translating holds a letter; "...", "<>" and numbers are left alone.
bool IsWords(const QString& Text) { return Text.contains(QRegularExpression("[A-Za-z]")); }

// The translatable strings of one window definition, under its class name as uic gives it.
std::vector<TWindowText> UiTexts(const QString& File)
{
  static const QSet<QString> translated = {"text", "title", "toolTip", "windowTitle", "placeholderText",
                                           "statusTip", "whatsThis"};
  QFile f(File);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << File.toStdString();
  QXmlStreamReader xml(&f);
  std::vector<TWindowText> texts;
  QString context, property;
  bool inItem = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isEndElement() && xml.name() == u"item") inItem = false;
    if (!xml.isStartElement()) continue;
    if (xml.name() == u"class" && context.isEmpty()) context = xml.readElementText();
    else if (xml.name() == u"item") inItem = true;
    else if (xml.name() == u"property" || xml.name() == u"attribute")
      property = xml.attributes().value("name").toString();
    else if (xml.name() == u"string") {
      const bool notr = xml.attributes().value("notr") == u"true";
      const QString text = xml.readElementText();
      if (!notr && IsWords(text) && (inItem || translated.contains(property))) texts.push_back({File, context, text});
    }
  }
  EXPECT_FALSE(xml.hasError()) << File.toStdString() << ": " << xml.errorString().toStdString();
  return texts;
}

QString Unescape(const QString& Literal)
{
  QString text;
  for (qsizetype i = 0; i < Literal.size(); ++i) {
    if (Literal[i] != '\\' || i + 1 == Literal.size()) {
      text += Literal[i];
      continue;
    }
    const QChar c = Literal[++i];
    text += c == 'n' ? QChar('\n') : c == 't' ? QChar('\t') : c;
  }
  return text;
}

// The tr() texts of one source file. Their context is the class of the member function
// they stand in: the nearest "TClass::Member(" definition that starts a line above them.
std::vector<TWindowText> TrTexts(const QString& File)
{
  QFile f(File);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << File.toStdString();
  const QString source = QString::fromUtf8(f.readAll());
  static const QRegularExpression definition(R"(^(?:[^\s/#][^\n;]*?\b)?(T\w+)::~?\w+\()",
                                             QRegularExpression::MultilineOption);
  static const QRegularExpression call(R"(\btr\(\s*"((?:[^"\\]|\\.)*)\"\s*[,)])");
  std::vector<std::pair<qsizetype, QString>> classes;
  for (auto it = definition.globalMatch(source); it.hasNext();) {
    const auto m = it.next();
    classes.emplace_back(m.capturedStart(), m.captured(1));
  }
  std::vector<TWindowText> texts;
  for (auto it = call.globalMatch(source); it.hasNext();) {
    const auto m = it.next();
    QString context;
    for (const auto& [at, name] : classes)
      if (at < m.capturedStart()) context = name;
    const QString text = Unescape(m.captured(1));
    if (IsWords(text)) texts.push_back({File, context, text});
  }
  return texts;
}

TEST(CatalogueCoverageTest, EveryWindowTextHasAGermanTranslation)
{
  TMoCatalogue german;
  german.LoadFromFile(testenv::BinDir() + "/Lang/de.mo");
  std::vector<TWindowText> texts;
  for (const QString& file : FilesOf("*.ui"))
    for (TWindowText& t : UiTexts(file)) texts.push_back(std::move(t));
  const auto forms = texts.size();
  for (const QString& file : FilesOf("*.cpp"))
    for (TWindowText& t : TrTexts(file)) texts.push_back(std::move(t));
  // The scan itself must see the windows, or the test would pass on nothing.
  ASSERT_GT(forms, 100u);
  ASSERT_GT(texts.size(), forms + 50);

  std::string missing;
  int count = 0;
  for (const TWindowText& t : texts) {
    if (german.Find(t.Context.toStdString(), t.Text.toStdString())) continue;
    ++count;
    missing += "  " + QDir(SourceRoot()).relativeFilePath(t.File).toStdString() + "  [" + t.Context.toStdString() +
               "]  \"" + t.Text.toStdString() + "\"\n";
  }
  EXPECT_EQ(count, 0) << "window texts without a German entry in po/de.po:\n" << missing;
}

} // namespace
