// How deeply the elements of an XML text nest, found by looking at its
// markup only, before any of it is built into a document: a file nested far
// deeper than its format allows is turned away while it is still bytes.
#pragma once

#include <cstddef>

namespace profiles::xml {

// The deepest nesting of elements in `size` bytes of XML (a lone root is 1),
// in the encoding the parser will find (UTF-8, UTF-16 or UTF-32 after the
// byte-order mark or the first characters), up to the first zero
// character, where the parser ends too. Counting stops once it passes
// `limit`: the result is then limit + 1. Comments, processing
// instructions, CDATA sections, the document type and quoted attribute
// values are passed over; markup the parser would refuse may count either
// way, since such a text is damaged anyway.
std::size_t ElementDepth(const void* data, std::size_t size, std::size_t limit);

}  // namespace profiles::xml
