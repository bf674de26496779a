#pragma once
#include <span>

// The catalogue of tags the picker offers, page by page, in the order the pages are shown.

enum class TTagRowKind { Label, Gap, MoreLink };

// The file kind whose further metadata keys a page's "More" link lists.
enum class TTagPageKind { Plain, Image, Video, Document, Audio };

struct TTagRow {
  TTagRowKind Kind = TTagRowKind::Label;
  const char* Tag = nullptr;         // the caption's tag
  const char* Insert = nullptr;      // the inserted text when it differs from Tag
  const char* Description = nullptr; // name of the translatable description
  const char* Hint = nullptr;        // the tag's syntax
};

// The text a click on the row's label inserts.
inline const char* InsertedText(const TTagRow& Row) { return Row.Insert ? Row.Insert : Row.Tag; }

struct TTagPage {
  TTagPageKind Kind = TTagPageKind::Plain;
  std::span<const TTagRow> Rows;
};

// Index of the favourites page; its labels come from the settings, not from the catalogue.
constexpr int FavPageIndex = 0;
// The page shown when the remembered one cannot be.
constexpr int DefaultPageIndex = 1;

// Every page, the favourites page first (with no rows).
std::span<const TTagPage> TagPages();
