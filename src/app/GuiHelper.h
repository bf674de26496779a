#pragma once
#include <QColor>
#include <QString>
#include <string>
#include <vector>

#include "util/CsvFile.h"

class QAbstractButton;
class QComboBox;
class QPalette;
class QWidget;
class QsciLexerJavaScript;
class TBatchList;
class QsciScintilla;
class TItemsListHelper;

// Operations every window shares. No instances; nothing here keeps state but the theme palette.
class TAppGuiHelper {
public:
  TAppGuiHelper() = delete;

  // The theme palette, set by InitThemeColors.
  static bool IsDarkMode;
  static QColor ErrorColor;     // items whose status blocks
  static QColor OkVariantColor; // statuses 128, 129, 130
  static QColor WarningColor;   // the other statuses that do not block
  static QColor UnchangedColor; // new values equal to the current ones
  static QColor PanelColor;

  // Qt already works in device-independent pixels, so a size given at BaseDensity dots per
  // inch only needs the ratio to 96.
  static int ScaleToMonitor(int Value, int BaseDensity = 96);

  // The colour mode applied at start-up: exactly "dark" or "light" forces that theme,
  // anything else follows the system, or the palette in use when that is dark.
  static std::string PreferredColorMode;
  static void InitThemeColors();
  static void InitThemeColors(bool Dark);
  // A palette whose windows are dark (light text on them).
  static bool IsDarkPalette(const QPalette& Palette);

  static void SetupCodeEditor(QsciScintilla* Editor);
  // The text of an editor set up above, as it is kept: without blanks at the ends of lines.
  static QString EditorText(const QsciScintilla* Editor);
  static void ApplyEditorColors(QsciScintilla* Editor);
  static void ApplyHighlighterColors(QsciLexerJavaScript* Highlighter);

  // Buttons keep the look they were designed with.
  static void AdjustButtons(QWidget* Form);
  static void AdjustButton(QAbstractButton* Button);
  // OK left of Cancel, both against the right edge of their parent, 10 px apart.
  static void ArrangeDialogButtons(QAbstractButton* First, QAbstractButton* Second);
  static void ArrangeDialogButton(QAbstractButton* Only);

  // Placements are kept under the window's objectName. Qt already works at 96 dots per inch.
  static void SaveFormBounds(QWidget* Form);
  static void RestoreFormBounds(QWidget* Form);

  // "Name", "Extension", "Name and extension" into an empty combo box, the first selected.
  static void FillApplyToCombo(QComboBox* Combo);
  // Rename, Move and (when AllowCopy) Copy, each carrying its mode number as item data;
  // the mode selected before stays selected when it is still offered.
  static void FillBatchModeCombo(QComboBox* Combo, bool AllowCopy);

  // Deletes, from the last item to the first, every item whose run failed (a status above
  // 100 other than 115). Kind 0 is the only kind there is.
  static void RemoveItemsByResult(int Kind, TBatchList& List);

  // Help keywords live in the widget property "helpKeyword".
  static void SetHelpKeyword(QWidget* Control, const QString& Keyword);
  static QString HelpKeyword(const QWidget* Control);
  // The nearest keyword from Control up to Form, else Form's own; empty without a control.
  static QString FindHelpKeyword(QWidget* Form, QWidget* Control);
  // The guide's page for a keyword, or an empty address when no guide is configured.
  static QString UserGuideAddress(const QString& Page);
  static void OpenUserGuide(const QString& Page);
  static void ShowHelpForControl(QWidget* Form, QWidget* Control);

  // One line of a CSV file, without its line end.
  static std::string CsvLine(const std::vector<std::string>& Cells, const std::string& Delimiter,
                             const std::string& Quote, bool QuoteAll);
  // The lines in the chosen encoding, each ended by CR LF.
  static std::string EncodeCsv(const std::vector<std::string>& Lines, TCsvEncoding Encoding);
  // Writes the grid's layout and list as CSV; raises when the file cannot be written.
  static void WriteListToCSV(const TItemsListHelper& Helper, const std::string& FileName, TCsvEncoding Encoding,
                             const std::string& Delimiter, const std::string& Quote, bool Header, bool QuoteAll);
};
