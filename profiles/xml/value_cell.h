// A value bound to one XML attribute, and the rows that bind them.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

namespace profiles::xml {

// Holds nothing, a text or a signed 32-bit integer. Cells that receive an
// attribute's value always hold text; the owner converts.
class ValueCell {
 public:
  void Clear() { m_value = std::monostate{}; }
  void SetText(std::u16string text) { m_value = std::move(text); }
  void SetInteger(std::int32_t value) { m_value = value; }

  bool IsEmpty() const { return std::holds_alternative<std::monostate>(m_value); }
  // Null when the cell holds no text.
  const std::u16string* Text() const { return std::get_if<std::u16string>(&m_value); }
  const std::int32_t* Integer() const { return std::get_if<std::int32_t>(&m_value); }

 private:
  std::variant<std::monostate, std::u16string, std::int32_t> m_value;
};

// One row of an attribute table.
struct AttributeBinding {
  const char16_t* name = nullptr;
  ValueCell* cell = nullptr;
};

}  // namespace profiles::xml
