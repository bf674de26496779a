#pragma once
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class QScrollArea;
class QVBoxLayout;
struct TTagPage;
namespace Ui {
class TInsertTag;
}

// One clickable tag of the picker.
class TBLabel : public QLabel {
  Q_OBJECT
public:
  TBLabel(const QString& Caption, const QString& TagValue, QWidget* Parent);

  // The text a click inserts.
  QString TagValue;

signals:
  void Clicked(TBLabel* Sender);

protected:
  void mouseReleaseEvent(QMouseEvent* Event) override;
};

// The tag picker: every tag the user can type, page by page, inserted into a text field by
// a click. Embedded beside a text field, or inside the tag picker window.
class TInsertTag : public QWidget {
  Q_OBJECT
public:
  explicit TInsertTag(QWidget* Parent = nullptr);
  ~TInsertTag() override;

  // The field a clicked tag goes into: a QLineEdit or a QsciScintilla code editor; any other
  // widget, or none, receives nothing.
  QPointer<QWidget> TargetEdit;

  // Inserts Text at the caret of Target as a click on a tag does. A disabled target
  // receives nothing.
  static void InsertIntoTarget(QWidget* Target, const QString& Text);

  int PageCount() const;
  int ActivePageIndex() const;
  // Shows a page without remembering it as the last page the user chose.
  void SetActivePageIndex(int Index);
  // The help keyword of the page shown.
  QString ActivePageHelpKeyword() const;

  void ApplyColorMode();
  // Rebuilds the favourites page from the settings; shown only when there are favourites.
  void RefreshFavorites();

protected:
  void changeEvent(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  struct TPageView {
    QScrollArea* ScrollBox = nullptr;
    QWidget* Content = nullptr;
    QVBoxLayout* Layout = nullptr;
    const TTagPage* Page = nullptr;
    QLabel* MoreLink = nullptr;
    std::vector<QWidget*> MoreLabels; // the labels the "More" link added
  };

  void BuildPages();
  void ClearPage(TPageView& View);
  TBLabel* AddTagLabel(TPageView& View, const QString& Caption, const QString& TagValue, const QString& Hint);
  void AddGap(TPageView& View);
  void AddMoreLink(TPageView& View);
  void SetMoreCaption(TPageView& View, bool Expanded);
  int PageIndexOf(const QWidget* Label) const;

  void InsertTagClick(TBLabel* Sender);
  void ToggleMore(TPageView& View);
  void TagPopupPopup(TBLabel* Label, const QPoint& GlobalPos);
  void mniAddToFavClick();
  void mniRemoveFromFavClick();
  void mniMoveClick(QAction* Sender);
  void Help1Click();
  void PageControl1Change(int Index);
  // Shows the page the user chose last; a hidden favourites page falls back to the default.
  void RestoreLastPage();
  void FavoritesChanged();

  std::unique_ptr<Ui::TInsertTag> ui;
  std::vector<TPageView> FPages;
  QMenu* TagPopup = nullptr;
  QPointer<TBLabel> FPopupLabel;
  bool FSettingPage = false;
  int FFavoritesVersion = -1; // the favourites' state the page shows
};
