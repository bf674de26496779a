/*
 * Builds the tag picker. One scroll box per tab holds clickable labels made from the catalogue,
 * and a click inserts the label's tag into the target edit at its caret. Favourites live in
 * Config.FavTags, and a context menu adds, removes and reorders them. Each such change bumps a
 * shared version counter, rebuilds this picker's favourites page and saves the settings, while
 * other pickers rebuild when they are next shown. More links expand a page with the metadata keys
 * seen for its file kind. FSettingPage keeps tab changes made by code out of
 * Config.InsertTagPageIndex.
 */
#include "tags/InsertTagU.h"
#include "ui_InsertTagU.h"

#include "GuiHelper.h"
#include "tags/InsertTagPages.h"
#include "metadata/MetaKeyRegistry.h"
#include "settings/Config.h"
#include "strings/Lang.h"

#include <Qsci/qsciscintilla.h>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// Labels sit one per line at this pitch, indented, with a little more room between groups.
constexpr int LabelHeight = 20;
// Used as the left margin of every page's content layout, so all rows, favourites included, are
// indented by it.
constexpr int LabelIndent = 17;
// The height of the spacing a Gap row inserts between groups.
constexpr int GroupGap = 6;

// Label text colour in light mode only; in dark mode the pages keep the default palette.
const QColor LightLabelText(0, 102, 204);

// Counts the changes of the favourites: a picker that shows an older state rebuilds its
// favourites page when it next shows, so a change costs one rebuild per picker in view.
int FavoritesVersion = 0;

// Every translated caption in the picker goes through here, from a language text name to a
// QString.
QString Text(const char* Name) { return QString::fromStdString(LangText(Name)); }

// Metadata keys seen so far in files of the page's kind.
std::vector<std::string> MetaKeysOfKind(TTagPageKind Kind)
{
  // Plain pages have no key set and give an empty list.
  switch (Kind) {
  case TTagPageKind::Image: return GetMetaKeyNamesOfType(mftImage);
  case TTagPageKind::Video: return GetMetaKeyNamesOfType(mftVideo);
  case TTagPageKind::Document: return GetMetaKeyNamesOfType(mftDocument);
  case TTagPageKind::Audio: return GetMetaKeyNamesOfType(mftAudio);
  case TTagPageKind::Plain: break;
  }
  return {};
}

// The inner text of a tag: without its leading "<" and trailing ">".
QString WithoutBrackets(QString Tag)
{
  // Each end is stripped on its own: "<Title>" gives "Title", and "Title>" gives "Title".
  if (Tag.startsWith('<')) Tag.remove(0, 1);
  if (Tag.endsWith('>')) Tag.chop(1);
  return Tag;
}

} // namespace

TBLabel::TBLabel(const QString& Caption, const QString& TagValue, QWidget* Parent)
  : QLabel(Caption, Parent), TagValue(TagValue)
{
  // Captions show tags, which rich text would swallow as markup.
  setTextFormat(Qt::PlainText);
  setFixedHeight(LabelHeight);
  setCursor(Qt::PointingHandCursor);
  setContextMenuPolicy(Qt::CustomContextMenu);
}

void TBLabel::mouseReleaseEvent(QMouseEvent* Event)
{
  QLabel::mouseReleaseEvent(Event);
  // Emits only when the release happens over the label, so a press dragged off the label before
  // release inserts nothing.
  if (Event->button() == Qt::LeftButton && rect().contains(Event->position().toPoint())) emit Clicked(this);
}

TInsertTag::TInsertTag(QWidget* Parent) : QWidget(Parent), ui(std::make_unique<Ui::TInsertTag>())
{
  ui->setupUi(this);
  // The documentation label has no click signal; eventFilter turns a left release on it into
  // opening the guide.
  ui->lblTagDocumentation->installEventFilter(this);

  TagPopup = new QMenu(this);
  TagPopup->setObjectName("TagPopup");
  auto* moveMenu = new QMenu(this);
  moveMenu->addActions({ui->mniMoveTop, ui->mniMoveUp, ui->mniMoveDown, ui->mniMoveBottom});
  ui->mniMove->setMenu(moveMenu);
  TagPopup->addActions({ui->mniAddToFav, ui->mniRemoveFromFav, ui->mniMove});
  TagPopup->addSeparator();
  TagPopup->addAction(ui->Help1);
  connect(ui->mniAddToFav, &QAction::triggered, this, &TInsertTag::mniAddToFavClick);
  connect(ui->mniRemoveFromFav, &QAction::triggered, this, &TInsertTag::mniRemoveFromFavClick);
  // Each move entry passes itself, so mniMoveClick tells top, up, down and bottom apart by its
  // sender.
  for (QAction* a : moveMenu->actions())
    connect(a, &QAction::triggered, this, [this, a] { mniMoveClick(a); });
  connect(ui->Help1, &QAction::triggered, this, &TInsertTag::Help1Click);
  // Without a configured guide there is nothing to open: the link and the entry stay hidden.
  const bool guide = !TAppGuiHelper::UserGuideAddress("tags").isEmpty();
  ui->lblTagDocumentation->setVisible(guide);
  ui->Help1->setVisible(guide);

  // Order matters here. The pages must exist before colours and favourites are applied to them,
  // and the favourites tab's visibility must be known before a page is restored, because a hidden
  // tab cannot be selected.
  BuildPages();
  ApplyColorMode();
  RefreshFavorites();
  // Sets the default page first, so it stays shown when the remembered page cannot be selected.
  SetActivePageIndex(DefaultPageIndex);
  // At once rather than later: a page the owner shows right after construction must not be
  // replaced by a restore that lands whenever the event loop gets to it.
  RestoreLastPage();
  // Connected only after setup, so no tab change made while building can reach Config.
  connect(ui->PageControl1, &QTabWidget::currentChanged, this, &TInsertTag::PageControl1Change);
}

TInsertTag::~TInsertTag() = default;

// The first call creates a scroll box in the tab at each catalogue position, which assumes the
// form has a tab for every page. Later calls, such as the one after a language change, only
// rebuild each page's content.
void TInsertTag::BuildPages()
{
  const auto pages = TagPages();
  if (FPages.empty()) {
    FPages.resize(pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
      TPageView& view = FPages[i];
      view.Page = &pages[i];
      QWidget* tab = ui->PageControl1->widget(static_cast<int>(i));
      auto* tabLayout = new QVBoxLayout(tab);
      tabLayout->setContentsMargins(0, 0, 0, 0);
      view.ScrollBox = new QScrollArea(tab);
      view.ScrollBox->setWidgetResizable(true);
      view.ScrollBox->setFrameShape(QFrame::NoFrame);
      tabLayout->addWidget(view.ScrollBox);
    }
  }
  for (TPageView& view : FPages) {
    ClearPage(view);
    // The favourites page has no rows and comes out empty here; RefreshFavorites fills it.
    for (const TTagRow& row : view.Page->Rows) {
      switch (row.Kind) {
      case TTagRowKind::Gap: AddGap(view); break;
      case TTagRowKind::MoreLink: AddMoreLink(view); break;
      case TTagRowKind::Label: {
        QString caption = QString::fromUtf8(row.Tag);
        // For example, "<Name>" with its description becomes "<Name> - " followed by the
        // translated text. The label still inserts InsertedText, not the caption.
        if (row.Description) caption += " - " + Text(row.Description);
        AddTagLabel(view, caption, QString::fromUtf8(InsertedText(row)),
                    row.Hint ? QString::fromUtf8(row.Hint) : QString());
        break;
      }
      }
    }
  }
}

void TInsertTag::ClearPage(TPageView& View)
{
  // A fresh content widget drops every label, gap and link at once.
  View.Content = new QWidget;
  View.Content->setObjectName("ScrollBoxContent");
  View.Layout = new QVBoxLayout(View.Content);
  View.Layout->setSpacing(0);
  View.Layout->setContentsMargins(LabelIndent, 4, 4, 4);
  // A trailing stretch: every later row is inserted before it at count() - 1, which keeps the rows
  // packed at the top.
  View.Layout->addStretch(1);
  // The More link and its expanded labels belong to the old content and are deleted with it, so
  // these pointers are reset first.
  View.MoreLink = nullptr;
  View.MoreLabels.clear();
  // takeWidget hands back the old content, and deleting it removes all its child labels; on the
  // first call there is none, and deleting null does nothing.
  delete View.ScrollBox->takeWidget();
  View.ScrollBox->setWidget(View.Content);
}

TBLabel* TInsertTag::AddTagLabel(TPageView& View, const QString& Caption, const QString& TagValue, const QString& Hint)
{
  auto* label = new TBLabel(Caption, TagValue, View.Content);
  if (!Hint.isEmpty()) label->setToolTip(Hint);
  connect(label, &TBLabel::Clicked, this, &TInsertTag::InsertTagClick);
  connect(label, &QWidget::customContextMenuRequested, this,
          [this, label](const QPoint& Pos) { TagPopupPopup(label, label->mapToGlobal(Pos)); });
  View.Layout->insertWidget(View.Layout->count() - 1, label);
  return label;
}

void TInsertTag::AddGap(TPageView& View) { View.Layout->insertSpacing(View.Layout->count() - 1, GroupGap); }

void TInsertTag::AddMoreLink(TPageView& View)
{
  View.MoreLink = new QLabel(View.Content);
  View.MoreLink->setObjectName("lblMore");
  View.MoreLink->setTextFormat(Qt::PlainText);
  View.MoreLink->setFixedHeight(LabelHeight);
  View.MoreLink->setCursor(Qt::PointingHandCursor);
  QFont f = View.MoreLink->font();
  f.setUnderline(true);
  View.MoreLink->setFont(f);
  // Clicks on the link arrive through eventFilter, which toggles the page's extra keys.
  View.MoreLink->installEventFilter(this);
  SetMoreCaption(View, false);
  View.Layout->insertWidget(View.Layout->count() - 1, View.MoreLink);
}

void TInsertTag::SetMoreCaption(TPageView& View, bool Expanded)
{
  View.MoreLink->setText("- " + Text(Expanded ? "lang.txtless" : "lang.txtmore") + " -");
  // The expanded state lives on the link as a property, and ToggleMore reads it to choose between
  // expanding and collapsing.
  View.MoreLink->setProperty("expanded", Expanded);
}

// Matches the label's parent against each page's current content widget, so a label from content
// that has since been replaced gives -1.
int TInsertTag::PageIndexOf(const QWidget* Label) const
{
  for (size_t i = 0; i < FPages.size(); ++i)
    if (Label->parentWidget() == FPages[i].Content) return static_cast<int>(i);
  return -1;
}

void TInsertTag::InsertIntoTarget(QWidget* Target, const QString& Text)
{
  // A missing or disabled target takes nothing.
  if (!Target || !Target->isEnabled()) return;
  if (auto* edit = qobject_cast<QLineEdit*>(Target)) {
    // At the caret, before a selection, which stays as text; the caret ends after the tag.
    const int pos = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
    edit->setFocus();
    // For example, with "abcdef" and "cd" selected, the tag lands at position 2 and gives
    // "ab<Name>cdef", with the caret after the tag.
    edit->deselect();
    edit->setCursorPosition(pos);
    edit->insert(Text);
  } else if (auto* editor = qobject_cast<QsciScintilla*>(Target)) {
    // As if typed at the caret.
    editor->setFocus();
    editor->replaceSelectedText(Text);
  }
}

void TInsertTag::InsertTagClick(TBLabel* Sender) { InsertIntoTarget(TargetEdit, Sender->TagValue); }

int TInsertTag::PageCount() const { return ui->PageControl1->count(); }

int TInsertTag::ActivePageIndex() const { return ui->PageControl1->currentIndex(); }

void TInsertTag::SetActivePageIndex(int Index)
{
  // Out-of-range indexes and hidden tabs are ignored and leave the current page as it is;
  // RestoreLastPage relies on this.
  if (Index < 0 || Index >= PageCount() || !ui->PageControl1->isTabVisible(Index)) return;
  // Marks the change as made by code, so PageControl1Change does not store it.
  FSettingPage = true;
  ui->PageControl1->setCurrentIndex(Index);
  FSettingPage = false;
}

QString TInsertTag::ActivePageHelpKeyword() const
{
  const QWidget* page = ui->PageControl1->currentWidget();
  return TAppGuiHelper::HelpKeyword(page);
}

void TInsertTag::PageControl1Change(int Index)
{
  // Only the user's own tab choices are remembered.
  if (!FSettingPage) Config.InsertTagPageIndex = Index;
}

void TInsertTag::RestoreLastPage()
{
  // A remembered favourites page that is hidden because there are no favourites falls back to the
  // default page, and that fallback is stored. Any other index the tabs cannot show is left for
  // SetActivePageIndex to ignore.
  int index = Config.InsertTagPageIndex;
  if (index == FavPageIndex && !ui->PageControl1->isTabVisible(FavPageIndex)) {
    index = DefaultPageIndex;
    Config.InsertTagPageIndex = index;
  }
  SetActivePageIndex(index);
}

void TInsertTag::ApplyColorMode()
{
  // Dark mode sets a default palette with no autofill, so the pages follow the application's
  // colours; light mode paints white behind the blue label text.
  const bool dark = TAppGuiHelper::IsDarkMode;
  for (TPageView& view : FPages) {
    QPalette p;
    if (!dark) {
      p.setColor(QPalette::WindowText, LightLabelText);
      p.setColor(QPalette::Window, Qt::white);
    }
    view.ScrollBox->viewport()->setAutoFillBackground(!dark);
    view.ScrollBox->viewport()->setPalette(p);
    view.Content->setAutoFillBackground(!dark);
    view.Content->setPalette(p);
  }
}

void TInsertTag::RefreshFavorites()
{
  // Recorded first, which marks this picker as current so that showEvent does not rebuild it
  // again.
  FFavoritesVersion = FavoritesVersion;
  TPageView& fav = FPages[FavPageIndex];
  ClearPage(fav);
  for (size_t i = 0; i < Config.FavTags.size(); ++i) {
    const QString tag = QString::fromStdString(Config.FavTags[i]);
    // favIndex is the label's position in Config.FavTags, which the move and remove entries read
    // back; it holds only until the next rebuild.
    AddTagLabel(fav, tag, tag, {})->setProperty("favIndex", static_cast<int>(i));
  }
  // ClearPage made a fresh content widget, which does not yet have the palette or autofill.
  ApplyColorMode();

  // Read before the tab is hidden, because hiding it moves the current page.
  const bool wasCurrent = ActivePageIndex() == FavPageIndex;
  const bool show = !Config.FavTags.empty();
  {
    // Hiding the current tab makes the tab bar pick another: that is no choice of the user.
    FSettingPage = true;
    ui->PageControl1->setTabVisible(FavPageIndex, show);
    FSettingPage = false;
  }
  // Replaces the tab bar's own pick with the default page, selected without being stored.
  if (wasCurrent && !show) SetActivePageIndex(DefaultPageIndex);
}

void TInsertTag::ToggleMore(TPageView& View)
{
  // Collapsing deletes only the added labels, or the none-found note, and leaves the catalogue
  // rows in place.
  const bool expanded = View.MoreLink->property("expanded").toBool();
  if (expanded) {
    for (QWidget* w : View.MoreLabels) delete w;
    View.MoreLabels.clear();
    SetMoreCaption(View, false);
    return;
  }
  SetMoreCaption(View, true);
  QStringList present;
  for (const TTagRow& row : View.Page->Rows)
    if (row.Kind == TTagRowKind::Label) present << WithoutBrackets(QString::fromUtf8(InsertedText(row)));
  for (const std::string& key : MetaKeysOfKind(View.Page->Kind)) {
    const QString name = QString::fromStdString(key);
    if (present.contains(name, Qt::CaseInsensitive)) continue;
    const QString tag = "<" + name + ">";
    View.MoreLabels.push_back(AddTagLabel(View, tag, tag, {}));
  }
  // When there are no new keys, a note says so. It goes into MoreLabels so that the next collapse
  // removes it too.
  if (View.MoreLabels.empty()) {
    auto* none = new QLabel(Text("inserttagu.nomoretagsdesc"), View.Content);
    none->setObjectName("lblNoMoreTags");
    none->setTextFormat(Qt::PlainText);
    View.Layout->insertWidget(View.Layout->count() - 1, none);
    View.MoreLabels.push_back(none);
  }
}

void TInsertTag::TagPopupPopup(TBLabel* Label, const QPoint& GlobalPos)
{
  // Remembered for the menu entries, which act on this label after the menu closes.
  FPopupLabel = Label;
  const bool onFav = PageIndexOf(Label) == FavPageIndex;
  const auto& favs = Config.FavTags;
  const bool isFav = std::find(favs.begin(), favs.end(), Label->TagValue.toStdString()) != favs.end();
  // Add shows only off the favourites page and only for a tag that is not yet a favourite; remove
  // and move show only on the favourites page.
  ui->mniAddToFav->setVisible(!onFav && !isFav);
  ui->mniRemoveFromFav->setVisible(onFav);
  ui->mniMove->setVisible(onFav);
  if (onFav) {
    const int index = Label->property("favIndex").toInt();
    const int last = static_cast<int>(favs.size()) - 1;
    // For example, with three favourites, the first label disables top and up, and the third
    // disables down and bottom.
    ui->mniMoveTop->setEnabled(index > 0);
    ui->mniMoveUp->setEnabled(index > 0);
    ui->mniMoveDown->setEnabled(index < last);
    ui->mniMoveBottom->setEnabled(index < last);
  }
  TagPopup->popup(GlobalPos);
}

void TInsertTag::mniAddToFavClick()
{
  if (!FPopupLabel) return;
  const std::string tag = FPopupLabel->TagValue.toStdString();
  auto& favs = Config.FavTags;
  // Duplicates are refused by exact comparison of the tag text.
  if (std::find(favs.begin(), favs.end(), tag) != favs.end()) return;
  favs.push_back(tag);
  FavoritesChanged();
}

void TInsertTag::mniRemoveFromFavClick()
{
  if (!FPopupLabel || PageIndexOf(FPopupLabel) != FavPageIndex) return;
  auto& favs = Config.FavTags;
  const int index = FPopupLabel->property("favIndex").toInt();
  // The stored index is checked against the list's current size before erasing.
  if (index < 0 || index >= static_cast<int>(favs.size())) return;
  favs.erase(favs.begin() + index);
  FavoritesChanged();
}

void TInsertTag::mniMoveClick(QAction* Sender)
{
  if (!FPopupLabel || PageIndexOf(FPopupLabel) != FavPageIndex) return;
  auto& favs = Config.FavTags;
  const int index = FPopupLabel->property("favIndex").toInt();
  const int last = static_cast<int>(favs.size()) - 1;
  if (index < 0 || index > last) return;
  const auto at = favs.begin() + index;
  // Rotating begin to at+1 brings the chosen element to the front and keeps the others in order: A
  // B C with C chosen becomes C A B. The bottom case rotates at to end, so A B C with A chosen
  // becomes B C A.
  if (Sender == ui->mniMoveTop && index > 0) std::rotate(favs.begin(), at, at + 1);
  else if (Sender == ui->mniMoveUp && index > 0) std::iter_swap(at, at - 1);
  else if (Sender == ui->mniMoveDown && index < last) std::iter_swap(at, at + 1);
  else if (Sender == ui->mniMoveBottom && index < last) std::rotate(at, at + 1, favs.end());
  else return;
  FavoritesChanged();
}

void TInsertTag::FavoritesChanged()
{
  // The label that opened the menu is among those rebuilt.
  FPopupLabel = nullptr;
  // Bumping the shared counter marks every other picker's favourites page as stale, while this
  // picker rebuilds at once.
  ++FavoritesVersion;
  RefreshFavorites();
  // The settings are written after every change to the favourites.
  Config.Save();
}

void TInsertTag::Help1Click() { TAppGuiHelper::OpenUserGuide(ActivePageHelpKeyword()); }

bool TInsertTag::eventFilter(QObject* Watched, QEvent* Event)
{
  // Only left-button releases act here, because the documentation label and the More links have no
  // click signal of their own.
  if (Event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(Event)->button() == Qt::LeftButton) {
    if (Watched == ui->lblTagDocumentation) {
      Help1Click();
      return true;
    }
    for (TPageView& view : FPages)
      if (Watched == view.MoreLink) {
        ToggleMore(view);
        return true;
      }
  }
  return QWidget::eventFilter(Watched, Event);
}

void TInsertTag::showEvent(QShowEvent* Event)
{
  // Rebuilds only if the favourites changed since this picker last built them.
  if (FFavoritesVersion != FavoritesVersion) RefreshFavorites();
  QWidget::showEvent(Event);
}

void TInsertTag::changeEvent(QEvent* Event)
{
  if (Event->type() == QEvent::LanguageChange) {
    // The page is read before retranslateUi and set again by code afterwards, so the language
    // change is not stored as the user's choice. BuildPages also collapses any expanded More
    // lists.
    const int page = ActivePageIndex();
    ui->retranslateUi(this);
    BuildPages();
    RefreshFavorites();
    SetActivePageIndex(page);
  }
  QWidget::changeEvent(Event);
}
