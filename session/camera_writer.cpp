#include "session/camera_writer.h"

#include <utility>

namespace session {

CameraWriter::CameraWriter(SetCall set, Threading threading, ExtraSetCall extraSet)
    : m_set(std::move(set)), m_extraSet(std::move(extraSet)), m_threading(threading) {}

CameraWriter::~CameraWriter() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void CameraWriter::PostSet(int row, std::int32_t value, std::int32_t flags) {
  Task task;
  task.row = row;
  task.value = value;
  task.flags = flags;
  Enqueue(std::move(task), Merge::Allowed);
}

void CameraWriter::PostExtraSet(std::uint32_t id, std::int32_t value, Merge merge) {
  if (id == 0) return;
  Task task;
  task.extra = id;
  task.value = value;
  Enqueue(std::move(task), merge);
}

void CameraWriter::PostJob(std::function<void()> job) {
  if (!job) return;
  Task task;
  task.job = std::move(job);
  Enqueue(std::move(task), Merge::Never);
}

void CameraWriter::Enqueue(Task task, Merge merge) {
  const bool write = !task.job;
  if (m_threading == Threading::Caller) {
    if (write) {
      std::lock_guard lock(m_mutex);
      ++m_counters.posted;
    }
    Execute(task);
    return;
  }
  {
    std::lock_guard lock(m_mutex);
    if (write) ++m_counters.posted;
    if (merge == Merge::Allowed) {
      for (auto it = m_queue.rbegin(); it != m_queue.rend(); ++it) {
        // A job may write any row: a write behind it must stay there.
        if (it->job) break;
        if (it->extra != task.extra || (task.extra == 0 && it->row != task.row)) continue;
        // Only the latest pending write of this row may take the value;
        // one with other flags must stay in front of the new one.
        if (it->flags == task.flags) {
          it->value = task.value;
          ++m_counters.merged;
          return;
        }
        break;
      }
    }
    m_queue.push_back(std::move(task));
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
  }
  m_wake.notify_one();
}

void CameraWriter::Make(Task& task) {
  if (task.extra != 0) {
    if (m_extraSet) m_extraSet(task.extra, task.value);
  } else if (m_set) {
    m_set(task.row, task.value, task.flags);
  }
}

void CameraWriter::Execute(Task& task) {
  if (task.job) {
    task.job();
    return;
  }
  Make(task);
  std::lock_guard lock(m_mutex);
  ++m_counters.made;
}

std::unique_lock<std::mutex> CameraWriter::Acquire() {
  std::unique_lock lock(m_mutex);
  m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
  return lock;
}

CameraWriter::Counters CameraWriter::GetCounters() {
  std::lock_guard lock(m_mutex);
  return m_counters;
}

void CameraWriter::Run() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
    if (m_queue.empty()) return;  // stopping, and nothing is left to write
    Task task = std::move(m_queue.front());
    m_queue.pop_front();
    const bool isJob = static_cast<bool>(task.job);
    m_busy = true;
    lock.unlock();
    // The camera call runs unlocked, so that the owner can go on posting
    // (and merging) while the camera is slow.
    if (isJob) {
      task.job();
    } else {
      Make(task);
    }
    task = Task{};
    lock.lock();
    if (!isJob) ++m_counters.made;
    m_busy = false;
    if (m_queue.empty()) m_idle.notify_all();
  }
}

}  // namespace session
