// Finds a named section in an ELF file (32 or 64 bits, either byte order)
// read through a callback; every offset and size is checked against the
// file before it is used, since any file may be handed in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace platform {

// Reads exactly `bytes` bytes at `offset`; false when that is not possible.
using ElfReadAt = std::function<bool(std::uint64_t offset, void* buffer, std::size_t bytes)>;

// The contents of the first section called `name`; nullopt when the file
// is no ELF file, has no such section, or the section is empty, lies
// outside the file or is larger than `maxBytes`.
std::optional<std::vector<std::uint8_t>> ReadElfSection(std::uint64_t fileSize,
                                                        const ElfReadAt& readAt,
                                                        std::string_view name,
                                                        std::size_t maxBytes);

std::optional<std::vector<std::uint8_t>> ReadElfSection(std::span<const std::uint8_t> file,
                                                        std::string_view name,
                                                        std::size_t maxBytes);

}  // namespace platform
