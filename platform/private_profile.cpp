#include "platform/private_profile.h"

#include <ini.h>

#include <cstdint>

#include "platform/text.h"

namespace platform {
namespace {

struct Search {
  std::u16string_view section;
  std::u16string_view key;
  std::optional<std::u16string> value;
};

int OnEntry(void* user, const char* section, const char* name, const char* value) {
  auto* search = static_cast<Search*>(user);
  if (!search->value && EqualsNoCase(Utf8ToUtf16(section), search->section) &&
      EqualsNoCase(Utf8ToUtf16(name), search->key)) {
    search->value = Utf8ToUtf16(value);
  }
  return 1;
}

// The classic format has no continuation lines and no comments after a
// value, and only ';' starts a comment line; a blank-indented line is an
// ordinary entry there. Lines are read whole: the parser's default splits a
// long line, and the tail of a long comment would then read as an entry.
void UseClassicRules() {
  static char commentPrefixes[] = ";";
  ini_allow_multiline = false;
  ini_allow_inline_comments = false;
  ini_start_comment_prefixes = commentPrefixes;
  ini_use_stack = false;
  ini_allow_realloc = true;
  ini_max_line = static_cast<int>(kMaxProfileTextBytes) + 3;
}

bool IsBlank(char16_t c) { return c <= u' '; }

}  // namespace

std::optional<std::u16string> FindProfileString(std::string_view iniText,
                                                std::u16string_view section,
                                                std::u16string_view key) {
  if (iniText.size() > kMaxProfileTextBytes) return std::nullopt;
  UseClassicRules();
  Search search{section, key, std::nullopt};
  const std::string text(iniText);
  ini_parse_string(text.c_str(), &OnEntry, &search);
  if (!search.value) return std::nullopt;
  std::u16string& v = *search.value;
  std::size_t first = 0;
  while (first < v.size() && IsBlank(v[first])) ++first;
  std::size_t last = v.size();
  while (last > first && IsBlank(v[last - 1])) --last;
  v = v.substr(first, last - first);
  if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  return search.value;
}

int ProfileIntFromValue(std::u16string_view value) {
  std::size_t i = 0;
  while (i < value.size() && IsBlank(value[i])) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == u'+' || value[i] == u'-')) {
    negative = value[i] == u'-';
    ++i;
  }
  std::uint32_t result = 0;
  for (; i < value.size() && value[i] >= u'0' && value[i] <= u'9'; ++i) {
    result = result * 10 + static_cast<std::uint32_t>(value[i] - u'0');
  }
  if (negative) result = 0u - result;
  return static_cast<int>(result);
}

int GetProfileIntFromText(std::string_view iniText, std::u16string_view section,
                          std::u16string_view key, int defaultValue) {
  const auto value = FindProfileString(iniText, section, key);
  if (!value || value->empty()) return defaultValue;
  return ProfileIntFromValue(*value);
}

}  // namespace platform
