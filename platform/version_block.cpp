/*
 * Builds a version-information tree as one flat byte vector and looks up values in such a block.
 * Writing goes depth first: a node starts with a zero length, its value and children are appended,
 * and the length is filled in once the end is known. Reading builds no tree; each lookup starts at
 * the root, matches one path part per level and parses only the nodes it passes. A child must lie
 * within its parent, and a malformed node on the way ends the lookup as not found.
 */
#include "platform/version_block.h"

#include <cstddef>

#include "platform/text.h"

namespace platform {
namespace {

constexpr std::uint16_t kTypeBinary = 0;
constexpr std::uint16_t kTypeText = 1;
constexpr std::size_t kHeaderBytes = 6;

// Rounds up to a multiple of 4: 5 becomes 8, while 8 stays 8.
std::size_t Align4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// ---- Writing ----

class NodeWriter {
 public:
  explicit NodeWriter(std::vector<std::uint8_t>* out) : m_out(out) {}

  // Starts a node; returns its offset for Finish.
  std::size_t Begin(std::u16string_view key, std::uint16_t type, std::uint16_t valueLength) {
    // Padding goes before a node, not into Finish, so a node's own length leaves out the gap after
    // it; FindChild realigns in the same way.
    Pad();
    const std::size_t start = m_out->size();
    // Placeholder for the length, which Finish overwrites.
    Put16(0);
    Put16(valueLength);
    Put16(type);
    for (char16_t c : key) Put16(c);
    Put16(0);
    // The value must start on a 4-byte boundary: the key "Translation" ends at 6 + 22 + 2 = 30, so
    // two zeros follow.
    Pad();
    return start;
  }
  void Text(std::u16string_view value) {
    for (char16_t c : value) Put16(c);
    Put16(0);
  }
  void Bytes(const std::vector<std::uint8_t>& value) {
    m_out->insert(m_out->end(), value.begin(), value.end());
  }
  // Writes the node's length; false when it passes the 16-bit limit.
  bool Finish(std::size_t start) {
    // Counts everything appended since Begin, so children must be finished before their parent.
    const std::size_t length = m_out->size() - start;
    if (length > 0xFFFF) return false;
    (*m_out)[start] = static_cast<std::uint8_t>(length & 0xFF);
    (*m_out)[start + 1] = static_cast<std::uint8_t>(length >> 8);
    return true;
  }

 private:
  void Put16(std::uint32_t v) {
    m_out->push_back(static_cast<std::uint8_t>(v & 0xFF));
    m_out->push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  void Pad() {
    while (m_out->size() % 4 != 0) m_out->push_back(0);
  }

  std::vector<std::uint8_t>* m_out;
};

// Language 0x0409 with code page 0x04B0 gives "040904b0", four digits each with the highest first.
std::u16string TableKey(VersionTranslation t) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  std::u16string key;
  for (std::uint16_t v : {t.language, t.codePage}) {
    for (int shift = 12; shift >= 0; shift -= 4) key.push_back(kHex[(v >> shift) & 0xF]);
  }
  return key;
}

// ---- Reading ----

struct Node {
  std::size_t start = 0;
  std::size_t end = 0;  // one past the node
  std::u16string key;
  std::uint16_t type = 0;
  std::size_t valueStart = 0;
  std::size_t valueEnd = 0;
  std::size_t childrenStart = 0;
};

std::uint16_t Read16(std::span<const std::uint8_t> b, std::size_t at) {
  // The caller must make sure that both bytes are in range.
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

// Parses the node at `at`, which must lie within [at, limit).
std::optional<Node> ParseNode(std::span<const std::uint8_t> b, std::size_t at, std::size_t limit) {
  if (limit > b.size() || at + kHeaderBytes > limit) return std::nullopt;
  const std::size_t length = Read16(b, at);
  // The minimum length also keeps FindChild moving forward; a zero length would make it parse the
  // same node forever.
  if (length < kHeaderBytes || length > limit - at) return std::nullopt;
  Node node;
  node.start = at;
  node.end = at + length;
  const std::size_t valueLength = Read16(b, at + 2);
  node.type = Read16(b, at + 4);
  std::size_t p = at + kHeaderBytes;
  while (true) {
    if (p + 2 > node.end) return std::nullopt;  // unterminated key
    const char16_t c = Read16(b, p);
    p += 2;
    if (c == 0) break;
    node.key.push_back(c);
  }
  // A node may end without its padding, so the aligned offset is capped at the end; this also
  // keeps the subtraction below from wrapping.
  node.valueStart = Align4(p) <= node.end ? Align4(p) : node.end;
  // Text lengths count 16-bit units, binary lengths count bytes. A value claiming more than the
  // node holds is cut at the node's end.
  const std::size_t valueBytes = node.type == kTypeText ? valueLength * 2 : valueLength;
  node.valueEnd = valueBytes <= node.end - node.valueStart ? node.valueStart + valueBytes : node.end;
  node.childrenStart = Align4(node.valueEnd) <= node.end ? Align4(node.valueEnd) : node.end;
  return node;
}

std::optional<Node> FindChild(std::span<const std::uint8_t> b, const Node& parent,
                              std::u16string_view key) {
  std::size_t at = parent.childrenStart;
  while (at + kHeaderBytes <= parent.end) {
    const auto child = ParseNode(b, at, parent.end);
    // Without a valid length the next sibling cannot be located, so the search stops here.
    if (!child) return std::nullopt;
    if (EqualsNoCase(child->key, key)) return child;
    at = Align4(child->end);
  }
  return std::nullopt;
}

// The root's key is not compared, and empty path parts are skipped, so a leading backslash is
// optional and an empty path gives the root itself.
std::optional<Node> FindPath(std::span<const std::uint8_t> block, std::u16string_view path) {
  auto node = ParseNode(block, 0, block.size());
  std::size_t pos = 0;
  while (node && pos < path.size()) {
    const std::size_t next = path.find(u'\\', pos);
    const std::size_t stop = next == std::u16string_view::npos ? path.size() : next;
    if (stop > pos) node = FindChild(block, *node, path.substr(pos, stop - pos));
    pos = stop + 1;
  }
  return node;
}

}  // namespace

std::vector<std::uint8_t> BuildVersionBlock(const std::vector<VersionTranslation>& translations,
                                            const std::vector<VersionStringTable>& tables) {
  std::vector<std::uint8_t> out;
  NodeWriter w(&out);
  bool fits = true;
  const std::size_t root = w.Begin(u"VS_VERSION_INFO", kTypeBinary, 0);

  const std::size_t stringInfo = w.Begin(u"StringFileInfo", kTypeText, 0);
  for (const VersionStringTable& table : tables) {
    const std::size_t tableNode = w.Begin(TableKey(table.translation), kTypeText, 0);
    for (const auto& [name, value] : table.strings) {
      // Checked before the cast below, which would otherwise wrap to a small length. The extra
      // unit is the terminator.
      if (value.size() + 1 > 0xFFFF) return {};
      const std::size_t entry =
          w.Begin(name, kTypeText, static_cast<std::uint16_t>(value.size() + 1));
      w.Text(value);
      // Finish stands on the left so that it still runs after an earlier node has failed.
      fits = w.Finish(entry) && fits;
    }
    fits = w.Finish(tableNode) && fits;
  }
  fits = w.Finish(stringInfo) && fits;

  const std::size_t varInfo = w.Begin(u"VarFileInfo", kTypeText, 0);
  std::vector<std::uint8_t> pairs;
  for (const VersionTranslation& t : translations) {
    for (std::uint16_t v : {t.language, t.codePage}) {
      pairs.push_back(static_cast<std::uint8_t>(v & 0xFF));
      pairs.push_back(static_cast<std::uint8_t>(v >> 8));
    }
  }
  if (pairs.size() > 0xFFFF) return {};
  const std::size_t var =
      w.Begin(u"Translation", kTypeBinary, static_cast<std::uint16_t>(pairs.size()));
  w.Bytes(pairs);
  fits = w.Finish(var) && fits;
  fits = w.Finish(varInfo) && fits;
  fits = w.Finish(root) && fits;
  if (!fits) return {};
  return out;
}

std::vector<VersionTranslation> QueryVersionTranslations(std::span<const std::uint8_t> block) {
  std::vector<VersionTranslation> result;
  const auto node = FindPath(block, u"\\VarFileInfo\\Translation");
  if (!node) return result;
  // An incomplete pair at the end of the value is ignored.
  for (std::size_t at = node->valueStart; at + 4 <= node->valueEnd; at += 4) {
    result.push_back({Read16(block, at), Read16(block, at + 2)});
  }
  return result;
}

std::optional<std::u16string> QueryVersionString(std::span<const std::uint8_t> block,
                                                 std::u16string_view subBlock) {
  const auto node = FindPath(block, subBlock);
  if (!node) return std::nullopt;
  std::u16string value;
  // Stops at the first zero or at the end of the value, so a missing terminator is accepted. A
  // node without a value gives an empty string, not nullopt.
  for (std::size_t at = node->valueStart; at + 2 <= node->valueEnd; at += 2) {
    const char16_t c = Read16(block, at);
    if (c == 0) break;
    value.push_back(c);
  }
  return value;
}

}  // namespace platform
