/*
 * Shows one borrowed item's file facts and its metadata lines in a two-column table. SetItem or a
 * language change runs ShowItem, which fills the labels, rebuilds the group box through FillGroups
 * and then calls cbGroupSelect. That collects the "Name=Value" lines of the chosen source into
 * FLines, and ApplyFilter turns FLines into the rows that match the filter text. FGroupObjects
 * runs parallel to the group box entries and maps each entry to a child index or to one of the
 * Group constants. Selecting a row derives the tag text for the copy button, and typing in the
 * filter reruns ApplyFilter only after a 200 ms pause.
 */
#include "main/ItemDetailsU.h"
#include "ui_ItemDetailsU.h"

#include "AppMessages.h"
#include "GuiHelper.h"
#include "batch/LinkLabel.h"
#include "desktop/SystemImages.h"
#include "engine/items/ExifToolUtil.h"
#include "engine/items/RenInfo.h"
#include "metadata/MetaKeyRegistry.h"
#include "metadata/formats/Exif.h"
#include "metadata/formats/ID3.h"
#include "metadata/formats/Iptc.h"
#include "metadata/formats/JFIF.h"
#include "metadata/formats/Xmp.h"
#include "metadata/formats/XmpExtended.h"
#include "strings/Lang.h"
#include "util/DateFormat.h"
#include "util/DateUtils.h"
#include "util/TextUtils.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <QUrl>
#include <algorithm>

namespace {

const char* const ExifToolGroup = "ExifTool";
const char* const ExifToolAddress = "https://exiftool.org/";

// Byte-wise, case-insensitive ordering: "abc=1" sorts before "ABD=2" because 'c' < 'd' once both
// are lowered, and a prefix sorts before the longer string.
bool LessNoCase(const std::string& A, const std::string& B)
{
  return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(), [](char X, char Y) {
    return std::tolower(static_cast<unsigned char>(X)) < std::tolower(static_cast<unsigned char>(Y));
  });
}

// A value's line breaks would make its row as tall as the text; the list shows them as blanks.
QString OneLine(QString Text)
{
  // "\r\n" is replaced first, so a Windows line break becomes one blank rather than two.
  Text.replace(QLatin1String("\r\n"), QLatin1String(" "));
  Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
  return Text;
}

// Blanks and control characters off both ends.
QString TrimControls(const QString& Text)
{
  // Empty text gives first 0 and last -1; for all-blank text first passes last. In both cases mid
  // returns an empty string.
  int first = 0, last = static_cast<int>(Text.size()) - 1;
  auto blank = [](QChar C) { return C.isSpace() || C.unicode() < 32 || C.unicode() == 127; };
  while (first <= last && blank(Text[first])) ++first;
  while (last >= first && blank(Text[last])) --last;
  return Text.mid(first, last - first + 1);
}

} // namespace

TfrmItemDetails::TfrmItemDetails(QWidget* Parent) : QWidget(Parent), ui(std::make_unique<Ui::TfrmItemDetails>())
{
  ui->setupUi(this);
  FTexts.Add(ui->lstMetadata,
             [this] { ui->lstMetadata->setHorizontalHeaderLabels({LangQ("lang.txttag"), LangQ("lang.txtvalue")}); });
  ui->lstMetadata->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
  // The name column starts 170 pixels wide and the user may drag it.
  ui->lstMetadata->horizontalHeader()->resizeSection(0, 170);
  ui->lstMetadata->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Rows have a fixed height of one text line plus padding, which is why OneLine flattens the
  // shown values.
  ui->lstMetadata->verticalHeader()->setDefaultSectionSize(ui->lstMetadata->fontMetrics().height() + 6);
  ui->btnCopyTag->setIcon(QIcon::fromTheme("edit-copy"));
  QFont underline = ui->lblExifToolWebsite->font();
  underline.setUnderline(true);
  ui->lblExifToolWebsite->setFont(underline);
  ui->lblExifToolWebsite->setToolTip(ExifToolAddress);
  FTexts.Add(ui->FileInfoDirectory, [this] { ui->FileInfoDirectory->setToolTip(tr("Open folder")); });
  QFont bold = ui->FileInfoFilename->font();
  bold.setBold(true);
  ui->FileInfoFilename->setFont(bold);
  for (QLabel* label : {ui->FileInfoFilename, static_cast<QLabel*>(ui->FileInfoDirectory), ui->FileInfoFiletype, ui->FileInfoDateCreated,
                        ui->FileInfoDateModified, ui->FileInfoSize})
    label->setMinimumWidth(1); // long names are clipped, never widen the panel

  FilterTimer = new QTimer(this);
  FilterTimer->setObjectName("FilterTimer");
  // Each keystroke restarts this single-shot timer through edtFilterKeyUp, so the list is
  // refiltered once, 200 ms after the last change.
  FilterTimer->setInterval(200);
  FilterTimer->setSingleShot(true);
  connect(FilterTimer, &QTimer::timeout, this, &TfrmItemDetails::FilterTimerTimer);

  PopupList = new QMenu(this);
  PopupList->setObjectName("PopupList");
  QAction* copy = FTexts.AddAction(PopupList, "mniCopy", [] { return tr("Copy"); });
  copy->setIcon(QIcon::fromTheme("edit-copy"));
  connect(copy, &QAction::triggered, this, &TfrmItemDetails::mniCopyClick);
  connect(ui->lstMetadata, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& Pos) { PopupList->popup(ui->lstMetadata->viewport()->mapToGlobal(Pos)); });

  connect(ui->cbGroup, &QComboBox::activated, this, &TfrmItemDetails::cbGroupSelect);
  connect(ui->edtFilter, &QLineEdit::textChanged, this, &TfrmItemDetails::edtFilterKeyUp);
  connect(ui->lstMetadata, &QTableWidget::currentCellChanged, this, &TfrmItemDetails::lstMetadataSelectCell);
  connect(ui->btnCopyTag, &QAbstractButton::clicked, this, &TfrmItemDetails::btnCopyTagClick);
  connect(ui->FileInfoDirectory, &TLinkLabel::clicked, this, &TfrmItemDetails::FileInfoDirectoryClick);
  connect(ui->lblExifToolWebsite, &TLinkLabel::clicked, this, &TfrmItemDetails::lblExifToolWebsiteClick);
  // There is no item yet, so the panel starts in its "no file selected" state.
  ShowItem();
}

TfrmItemDetails::~TfrmItemDetails() = default;

void TfrmItemDetails::changeEvent(QEvent* Event)
{
  if (Event->type() == QEvent::LanguageChange) {
    ui->retranslateUi(this);
    FTexts.Apply();
    // The group names and the "no data" row are translated texts, so the whole view is rebuilt.
    ShowItem();
  }
  QWidget::changeEvent(Event);
}

std::string TfrmItemDetails::ChildGroupName(const TMetaData& Child)
{
  // Exact classes, the way the blocks are spelled in tags; a derived reader is not one of them.
  const std::type_info& type = typeid(Child);
  if (type == typeid(TExif)) return "EXIF";
  if (type == typeid(TXmp)) return "XMP";
  if (type == typeid(TXmpExtended)) return "XMPEXTENDED";
  if (type == typeid(TIptc)) return "IPTC";
  if (type == typeid(TJFIF)) return "JFIF";
  if (type == typeid(TID3)) return "ID3";
  return {};
}

QString TfrmItemDetails::TagForName(const QString& Name, bool ExifTool)
{
  // Example: "Make" gives "<Make>", or "<ExifTool:Make>" in the ExifTool group. "EXIF:Make" gives
  // an empty tag, which leaves the copy button disabled.
  if (Name.isEmpty() || Name.contains(':') || Name.contains('>')) return {};
  return ExifTool ? "<ExifTool:" + Name + ">" : "<" + Name + ">";
}

void TfrmItemDetails::SetItem(TRenInfo* Item)
{
  // A null item is never skipped, so SetItem(nullptr) always clears the panel. Passing the
  // non-null item already shown returns early and keeps the current group, filter and rows.
  if (Item && Item == FItem) return;
  FItem = Item;
  ShowItem();
}

void TfrmItemDetails::ShowItem()
{
  const bool any = FItem != nullptr;
  ui->pnlFileInfoMetdata->setVisible(any);
  ui->pnlTag->setVisible(any);
  ui->Image2->setVisible(any);
  if (!any) {
    ui->FileInfoFilename->setText(LangQ("itemdetailsu.nofileselected"));
    for (QLabel* label : {static_cast<QLabel*>(ui->FileInfoDirectory), ui->FileInfoFiletype, ui->FileInfoDateCreated,
                          ui->FileInfoDateModified, ui->FileInfoSize})
      label->clear();
    ui->pnlExifTool->hide();
    FLines.clear();
    FGroupObjects.clear();
    ui->cbGroup->clear();
    ui->lstMetadata->setRowCount(0);
    ui->edtTag->clear();
    ui->btnCopyTag->setEnabled(false);
    return;
  }
  TRenInfo& item = *FItem;
  const std::string& full = item.Filename;
  // Example: "/home/a/b.jpg" gives the name "b.jpg" and the folder "/home/a". "/b.jpg" gives the
  // folder "/", because a slash at 0 keeps one character. A name without a slash leaves the folder
  // empty.
  const size_t slash = full.rfind('/');
  ui->FileInfoFilename->setText(QString::fromStdString(slash == std::string::npos ? full : full.substr(slash + 1)));
  ui->FileInfoFilename->setToolTip(ui->FileInfoFilename->text());
  ui->FileInfoDirectory->setText(
      QString::fromStdString(slash == std::string::npos ? std::string() : full.substr(0, slash == 0 ? 1 : slash)));
  ui->FileInfoDateCreated->setText(QString::fromStdString(FormatDateTime("c", item.CreatedDate)));
  if (item.isFile) {
    ui->FileInfoDateModified->setText(QString::fromStdString(FormatSortableDateTime(item.ModifiedDate)));
    ui->FileInfoSize->setText(QString::fromStdString(FormatFileSize(item.Size)));
  } else {
    ui->FileInfoDateModified->clear();
    ui->FileInfoSize->clear();
  }
  ui->FileInfoFiletype->setText(QString::fromStdString(item.FileTypeDescription()));
  int icon = item.IconIndex;
  // A negative cached index means none is stored, so the icon is looked up from the file name and
  // kind instead.
  if (icon < 0) icon = TSystemImages::IconIndexOf(full, item.isFile);
  ui->Image2->setPixmap(TSystemImages::Icon(icon).pixmap(32, 32));
  FillGroups();
  // cbGroupSelect must follow FillGroups, because it reads FGroupObjects through the box's current
  // index.
  cbGroupSelect();
}

void TfrmItemDetails::FillGroups()
{
  // The selection is remembered by text, so switching items stays on, say, the EXIF entry when the
  // new item has one; otherwise it falls back to the merged entry at index 0.
  const QString remembered = ui->cbGroup->currentText();
  ui->cbGroup->clear();
  FGroupObjects.clear();
  auto add = [this](const QString& Text, int Source) {
    ui->cbGroup->addItem(Text);
    FGroupObjects.push_back(Source);
  };
  add(tr("Metadata"), GroupMerged);
  const TMetaData* reader = FItem->MetaData.get();
  // The per-reader and per-child entries exist only when the reader has children; a reader without
  // children is covered by the merged entry alone.
  if (reader && reader->SubMeta.Count() > 0) {
    if (reader->Values.Count() > 0) add(tr("Metadata") + ": " + ui->FileInfoFiletype->text(), GroupReader);
    for (size_t i = 0; i < reader->SubMeta.Count(); ++i) {
      const std::string name = ChildGroupName(reader->SubMeta[i]);
      // Children whose class has no group name get no entry of their own, but the merged list
      // still includes their values.
      if (!name.empty()) add(tr("Metadata") + ": " + QString::fromStdString(name), static_cast<int>(i));
    }
  }
  if (TExifToolUtil().CanRead(*FItem)) add(ExifToolGroup, GroupExifTool);
  const int index = ui->cbGroup->findText(remembered);
  ui->cbGroup->setCurrentIndex(index >= 0 ? index : 0);
}

bool TfrmItemDetails::IsExifToolGroup() const { return ui->cbGroup->currentText() == ExifToolGroup; }

void TfrmItemDetails::cbGroupSelect()
{
  if (!FItem) return;
  ui->pnlExifTool->setVisible(IsExifToolGroup());
  SetTextColor(ui->lblExifToolWebsite, TAppGuiHelper::IsDarkMode ? QColor() : QColor(Qt::blue));
  FLines.clear();
  const int index = ui->cbGroup->currentIndex();
  // An index outside FGroupObjects, such as -1, falls back to the merged lines.
  const int source = index >= 0 && static_cast<size_t>(index) < FGroupObjects.size()
                         ? FGroupObjects[static_cast<size_t>(index)]
                         : GroupMerged;
  // The reader is looked up anew each time: re-reading the file information replaces it.
  const TMetaData* reader = FItem->MetaData.get();
  if (source == GroupExifTool) {
    // exiftool runs here only while ExifToolFetched is false; otherwise the values already stored
    // on the item are reused.
    if (!FItem->ExifToolFetched) {
      QString error;
      // exiftool may take seconds for a large file.
      QApplication::setOverrideCursor(Qt::WaitCursor);
      // Catching std::exception keeps such a failure from skipping restoreOverrideCursor, and the
      // error box appears only after the cursor is restored.
      try {
        TExifToolUtil().ReadItem(*FItem);
      } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
      }
      QApplication::restoreOverrideCursor();
      if (!error.isEmpty()) ShowErrorBox(window(), error);
    }
    // With no ExifToolValues, FLines stays empty and ApplyFilter shows the "no data" row.
    if (FItem->ExifToolValues) FLines = GetMetaValueList(*FItem->ExifToolValues);
  } else if (source == GroupReader && reader) {
    FLines = GetMetaValueList(reader->Values);
  } else if (source >= 0 && reader && static_cast<size_t>(source) < reader->SubMeta.Count()) {
    FLines = GetMetaValueList(reader->SubMeta[static_cast<size_t>(source)].Values);
  } else if (source == GroupMerged && reader) {
    FLines = GetMetaValueList(reader->Values);
    for (const auto& child : reader->SubMeta) {
      std::vector<std::string> lines = GetMetaValueList(child->Values);
      FLines.insert(FLines.end(), std::make_move_iterator(lines.begin()), std::make_move_iterator(lines.end()));
    }
    // The case-insensitive sort brings equal lines together, such as the same tag read from two
    // blocks, and std::unique keeps one of each. std::unique compares exactly, so lines differing
    // only in case all remain.
    std::stable_sort(FLines.begin(), FLines.end(), LessNoCase);
    FLines.erase(std::unique(FLines.begin(), FLines.end()), FLines.end());
  }
  ApplyFilter();
}

void TfrmItemDetails::edtFilterKeyUp()
{
  // Restarting on every change postpones filtering until typing pauses.
  FilterTimer->stop();
  FilterTimer->start();
}

void TfrmItemDetails::FilterTimerTimer()
{
  FilterTimer->stop();
  ApplyFilter();
}

void TfrmItemDetails::ApplyFilter()
{
  QTableWidget* list = ui->lstMetadata;
  // Painting is suspended while the rows are rebuilt, so the table repaints once at the end.
  list->setUpdatesEnabled(false);
  list->setRowCount(0);
  ui->edtTag->clear();
  ui->btnCopyTag->setEnabled(false);
  struct TRow {
    QString Name, Value;
    bool IsKey;
  };
  std::vector<TRow> rows;
  if (FLines.empty()) {
    // The "no data" row is marked as no key, so selecting it offers no tag.
    if (FItem) rows.push_back({LangQ("lang.txtnodata"), QString(), false});
  } else {
    // The filter is a case-insensitive substring match over the whole "Name=Value" line, so text
    // in a value matches too.
    const QString filter = ui->edtFilter->text().trimmed().toLower();
    for (const std::string& line : FLines) {
      const QString text = QString::fromStdString(line);
      if (!filter.isEmpty() && !text.toLower().contains(filter)) continue;
      const qsizetype eq = text.indexOf('=');
      // The line is split at the first '=': "Title=a=b" gives the name "Title" and the value
      // "a=b". A line without '=' becomes a name with an empty value.
      rows.push_back({eq < 0 ? text : text.left(eq), eq < 0 ? QString() : text.mid(eq + 1), true});
    }
  }
  list->setRowCount(static_cast<int>(rows.size()));
  for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
    const TRow& row = rows[static_cast<size_t>(r)];
    auto* name = new QTableWidgetItem(OneLine(row.Name));
    // The unflattened text is kept in UserRole and the key flag in UserRole + 1. Tags and copying
    // use these rather than the shown text with its line breaks blanked.
    name->setData(Qt::UserRole, row.Name);
    name->setData(Qt::UserRole + 1, row.IsKey);
    auto* value = new QTableWidgetItem(OneLine(row.Value));
    value->setData(Qt::UserRole, row.Value);
    // Only values longer than 40 characters get a tooltip, cut to the first 2000 characters.
    if (row.Value.size() > 40) value->setToolTip(row.Value.left(2000));
    list->setItem(r, 0, name);
    list->setItem(r, 1, value);
  }
  list->setUpdatesEnabled(true);
  list->scrollToTop();
}

void TfrmItemDetails::lstMetadataSelectCell()
{
  const int row = ui->lstMetadata->currentRow();
  QString tag;
  // Only key rows produce a tag, and the ExifTool group adds its prefix; any other row clears the
  // tag and disables copying.
  if (QTableWidgetItem* name = row >= 0 ? ui->lstMetadata->item(row, 0) : nullptr)
    if (name->data(Qt::UserRole + 1).toBool())
      tag = TagForName(name->data(Qt::UserRole).toString(), IsExifToolGroup());
  ui->edtTag->setText(tag);
  ui->btnCopyTag->setEnabled(!tag.isEmpty());
}

void TfrmItemDetails::btnCopyTagClick()
{
  ui->edtTag->selectAll();
  QApplication::clipboard()->setText(ui->edtTag->text());
}

void TfrmItemDetails::mniCopyClick()
{
  QTableWidgetItem* cell = ui->lstMetadata->currentItem();
  if (!cell) return;
  // Copies the stored full text of the focused cell, name or value, with blanks and control
  // characters trimmed from both ends.
  QApplication::clipboard()->setText(TrimControls(cell->data(Qt::UserRole).toString()));
}

void TfrmItemDetails::FileInfoDirectoryClick()
{
  if (!FItem) return;
  // Any existing folder, the root included: Linux has no drive roots to leave out.
  const QString folder = ui->FileInfoDirectory->text();
  // The label text is used as the folder. An item without a slash leaves it empty, and nothing
  // opens.
  if (!folder.isEmpty() && QFileInfo(folder).isDir()) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

void TfrmItemDetails::lblExifToolWebsiteClick() { QDesktopServices::openUrl(QUrl(ExifToolAddress)); }
