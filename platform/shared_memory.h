// Shared memory between processes: the per-program instance block and named
// read-only records published by other programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class SharedBlock {
 public:
  virtual ~SharedBlock() = default;
  virtual std::uint8_t* Data() = 0;
  virtual std::size_t Size() const = 0;
};

// The block of the running copies of one program file of one user. The
// first copy to open it holds it until it closes it or ends: of copies
// started at the same moment exactly one is the first, and a later copy
// reads what the first one published there.
class SharedInstanceBlock : public SharedBlock {
 public:
  // True when another copy held the block as this one opened it.
  virtual bool HeldByAnotherCopy() const = 0;
};

// A mapping opened by name; Map gives a read-only view of at most `bytes`
// bytes (fewer when the object is smaller).
class SharedMapping {
 public:
  virtual ~SharedMapping() = default;
  virtual const std::uint8_t* Map(std::size_t bytes, std::size_t* mappedBytes) = 0;
};

class SharedMemoryService {
 public:
  virtual ~SharedMemoryService() = default;

  // The block every running copy of this program file (of this user) shares;
  // zero-filled for the copy that holds it first. nullptr on failure.
  virtual std::unique_ptr<SharedInstanceBlock> OpenInstanceBlock(std::size_t bytes) = 0;
  // An existing named object, read-only; nullptr when it does not exist.
  virtual std::unique_ptr<SharedMapping> OpenMapping(const std::u16string& name) = 0;
};

}  // namespace platform
