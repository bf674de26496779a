/*
 * Edits a List method's new names, one per line, in a QScintilla editor, and moves them to and
 * from text files or the main window's items. SetEditorLines joins lines and raises FSettingLines,
 * so the editor's textChanged does not report. Its callers btnLoadClick and btnPopulateClick then
 * call ControlChanged themselves, while LoadControls reports nothing. EditorLines splits the text
 * back, and SaveControls stores that split in the method. ReadNameList checks a file's bytes
 * before any of its lines reach the editor.
 */
#include "methods/MethodFrameListU.h"
#include "ui_MethodFrameListU.h"

#include "AppMessages.h"
#include "GuiHelper.h"
#include "methods/FlowLayout.h"
#include "engine/items/BatchList.h"
#include "main/MainU.h"
#include "settings/Config.h"
#include "util/AtomicFile.h"
#include "util/TextUtils.h"

#include <QFile>
#include <QFileDialog>
#include <QIcon>
#include <QUtf8StringView>
#include <Qsci/qsciscintilla.h>

namespace {

const TMethodFrameRegistration<TBatchMethodList, TMethodFrameList> Registration;

QString ListFilter()
{
  // Two filter entries: "*.txt" under the text-list label, then every file.
  return LangQ("lang.txttextlist") + " (*.txt);;" + LangQ("lang.txtall") + " (*)";
}

std::string ToFileName(const QString& Path)
{
  // QFile::encodeName gives the path in the local file-name encoding, for the byte-based file
  // calls.
  return QFile::encodeName(Path).toStdString();
}

} // namespace

bool ReadNameList(std::string_view Bytes, std::vector<std::string>& Lines)
{
  // The mark is dropped before the checks so it never becomes part of the first name.
  if (Bytes.substr(0, 3) == "\xEF\xBB\xBF") Bytes.remove_prefix(3);
  if (Bytes.find('\0') != std::string_view::npos) return false;
  if (!QUtf8StringView(Bytes.data(), static_cast<qsizetype>(Bytes.size())).isValidUtf8()) return false;
  // Lines is assigned only after both checks pass, so a false return leaves the caller's vector as
  // it was.
  Lines = StringsToArray(Bytes);
  // Folder parts are cut at "/" only: a backslash is an ordinary character of a name here.
  for (std::string& line : Lines) line = std::string(ExtractItemName(line));
  return true;
}

TMethodFrameList::TMethodFrameList(QWidget* Parent) : TMethodFrameOf(Parent), ui(std::make_unique<Ui::TMethodFrameList>())
{
  ui->setupUi(this);
  // In a narrow panel the buttons wrap rather than push the frame wider than the panel.
  TFlowLayout::WrapRow(ui->pnlButtons);
  QsciScintilla* editor = ui->NewNames;
  editor->setUtf8(true);
  // Enter then inserts "\n", the same separator SetEditorLines joins with.
  editor->setEolMode(QsciScintilla::EolUnix);
  editor->setMarginType(0, QsciScintilla::NumberMargin);
  editor->setMarginLineNumbers(0, true);
  editor->setWhitespaceVisibility(QsciScintilla::WsVisible);
  // The horizontal scroll bar follows the longest line instead of a fixed width.
  editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
  editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
  BindControls();
  // The editor is no widget that BindControls knows. Lines set as a whole report once, by
  // their setter's caller.
  connect(editor, &QsciScintilla::textChanged, this, [this] {
    if (!FSettingLines) ControlChanged();
  });
  const struct {
    QToolButton* Button;
    const char* Icon;
    void (TMethodFrameList::*Click)();
  } buttons[] = {{ui->btnLoad, "document-open", &TMethodFrameList::btnLoadClick},
                 {ui->btnSave, "document-save-as", &TMethodFrameList::btnSaveClick},
                 {ui->btnPopulate, "document-import", &TMethodFrameList::btnPopulateClick}};
  for (const auto& b : buttons) {
    b.Button->setIcon(QIcon::fromTheme(b.Icon));
    connect(b.Button, &QToolButton::clicked, this, b.Click);
  }
}

TMethodFrameList::~TMethodFrameList() = default;

void TMethodFrameList::LoadControls()
{
  TAppGuiHelper::FillApplyToCombo(ui->cbApplyTo);
  TAppGuiHelper::SetupCodeEditor(ui->NewNames);
  ui->NewNames->setMarginWidth(0, QStringLiteral("00000"));
  ui->cbApplyTo->setCurrentIndex(Method().ApplyTo);
  // SetEditorLines keeps the editor's change signal quiet, so loading a method does not report
  // itself as an edit.
  SetEditorLines(Method().NewNames);
}

void TMethodFrameList::SaveControls()
{
  Method().ApplyTo = static_cast<TApplyTo>(std::max(0, ui->cbApplyTo->currentIndex()));
  Method().NewNames = EditorLines();
}

void TMethodFrameList::Retranslate()
{
  ui->retranslateUi(this);
  RefillApplyToCombo(ui->cbApplyTo);
}

void TMethodFrameList::ApplyColorMode()
{
  TAppGuiHelper::ApplyEditorColors(ui->NewNames);
}

std::vector<std::string> TMethodFrameList::EditorLines() const
{
  const std::string text = TAppGuiHelper::EditorText(ui->NewNames).toStdString();
  std::vector<std::string> lines = StringsToArray(text);
  // With the extra empty entry, SetEditorLines joins the lines back to the same text: "a", "b", ""
  // becomes "a\nb\n".
  if (!text.empty() && (text.back() == '\n' || text.back() == '\r')) lines.emplace_back();
  return lines;
}

void TMethodFrameList::SetEditorLines(const std::vector<std::string>& Lines)
{
  std::string text;
  // Breaks go only between lines: {"a", "b"} becomes "a\nb", and no lines give an empty editor.
  for (size_t i = 0; i < Lines.size(); ++i) text += (i ? "\n" : "") + Lines[i];
  // Raised around setText so the textChanged handler in the constructor skips ControlChanged.
  FSettingLines = true;
  ui->NewNames->setText(QString::fromStdString(text));
  FSettingLines = false;
}

void TMethodFrameList::btnLoadClick()
{
  QFileDialog dialog(this, LangQ("lang.txtloadlist"), QString(), ListFilter());
  dialog.setObjectName("OpenDialog1");
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().first();
  std::string bytes;
  std::vector<std::string> lines;
  if (!ReadFileBytes(ToFileName(path), bytes)) {
    ShowErrorBox(this, tr("Cannot open file \"%1\".").arg(path));
    return;
  }
  if (!ReadNameList(bytes, lines)) {
    ShowErrorBox(this, tr("The list \"%1\" cannot be loaded: it is not UTF-8 text.").arg(path));
    return;
  }
  // Reached only when the file was read and passed ReadNameList; on either failure the editor
  // keeps its text.
  SetEditorLines(lines);
  // SetEditorLines reported nothing, so the new lines are announced here.
  ControlChanged();
}

void TMethodFrameList::btnSaveClick()
{
  QFileDialog dialog(this, QString(), QString(), ListFilter());
  dialog.setObjectName("SaveDialog1");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  // The question is ours, so the dialog must not ask it too.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString path = dialog.selectedFiles().first();
  const std::string fileName = ToFileName(path);
  // The overwrite question is asked only for a path that already exists; a No leaves the file
  // untouched.
  if (PathExists(fileName) && !AskYesNo(this, LangFormat("lang.msg_confirm_overwritefile", {path}))) return;
  std::string text;
  // Each line, the last included, is written with a "\n" after it.
  for (const std::string& line : EditorLines()) text += line + "\n";
  try {
    WriteFileAtomic(fileName, text);
  } catch (const std::exception& e) {
    ShowErrorBox(this, QString::fromUtf8(e.what()));
  }
}

void TMethodFrameList::btnPopulateClick()
{
  if (!AskYesNo(this, LangQ("lang.msg_confirm_populatelist"))) return;
  auto* main = qobject_cast<TTolvMain*>(window());
  // Only a frame inside the main window can read its items; elsewhere the click does nothing after
  // the question.
  if (!main) return;
  // One line per item the method will get: pair followers are no such items.
  std::vector<std::string> lines;
  // The WorkItems flag is true only when pair renaming is configured and the main window is in
  // file mode. For a file, atName takes Name, atExtension takes Extension, and any other choice
  // takes Name followed by Extension.
  for (const TRenInfo* item : main->Items().WorkItems(Config.RenamePairRename && main->FileMode())) {
    // A folder's name is whole, as the method takes it.
    if (!item->isFile || Method().ApplyTo == atName)
      lines.push_back(item->Name);
    else if (Method().ApplyTo == atExtension)
      lines.push_back(item->Extension);
    else
      lines.push_back(item->Name + item->Extension);
  }
  SetEditorLines(lines);
  // As with loading, SetEditorLines stayed quiet, so the change is reported here.
  ControlChanged();
}
