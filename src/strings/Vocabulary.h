#pragma once
#include <span>
#include <string_view>

// One named translatable string: its full name "group.identifier" (the catalogues' context)
// and its built-in English text (their message id).
struct TTranslatableString {
  std::string_view Name;
  std::string_view English;
};

// Every translatable string of the program's code, grouped: "lang" (the general
// vocabulary), "column" (grid column captions), "inserttagu" (tag descriptions of the tag
// picker) and "itemdetailsu". The table is constant data, usable during static start-up.
std::span<const TTranslatableString> TranslatableStrings();
