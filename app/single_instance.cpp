#include "app/single_instance.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/text.h"

namespace app {
namespace {

std::u16string BareFileName(std::u16string_view path) {
  return platform::Utf8ToUtf16(std::filesystem::path(platform::Utf16ToUtf8(path)).filename().string());
}

}  // namespace

bool IsAnotherInstanceRunning(const platform::Platform& services) {
  if (services.process == nullptr) return false;
  const std::u16string path = services.process->ModuleFileName();
  if (path.empty()) return false;
  const std::u16string name = BareFileName(path);
  if (name.empty()) return false;
  const std::uint32_t self = services.process->CurrentProcessId();
  for (const platform::ProcessEntry& entry : services.process->SnapshotProcesses()) {
    if (entry.pid != self && platform::EqualsNoCase(entry.exeFile, name)) return true;
  }
  return false;
}

InstanceBlock::InstanceBlock(std::unique_ptr<platform::SharedBlock> block)
    : m_block(std::move(block)) {
  if (m_block != nullptr && (m_block->Data() == nullptr || m_block->Size() < sizeof(std::uint32_t)))
    m_block.reset();
}

InstanceBlock InstanceBlock::Open(const platform::Platform& services) {
  if (services.sharedMemory == nullptr) return InstanceBlock(nullptr);
  return InstanceBlock(services.sharedMemory->OpenInstanceBlock(Bytes));
}

platform::NativeWindow InstanceBlock::MainWindow() const {
  if (m_block == nullptr) return 0;
  std::uint32_t word = 0;
  std::memcpy(&word, m_block->Data(), sizeof word);
  return word;
}

void InstanceBlock::PublishMainWindow(platform::NativeWindow window) {
  if (m_block == nullptr) return;
  // X11 window ids fit in 29 bits, so the one word the block keeps holds them.
  const auto word = static_cast<std::uint32_t>(window);
  std::memcpy(m_block->Data(), &word, sizeof word);
}

}  // namespace app
