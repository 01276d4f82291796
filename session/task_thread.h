// Work done in order on a thread of its own: the session's file operations,
// which may wait for another program's file lock and so must neither hold
// up the owner's thread nor the camera's writes.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "session/camera_writer.h"

namespace session {

class TaskThread {
 public:
  explicit TaskThread(Threading threading = Threading::OwnThread) : m_threading(threading) {}
  // Runs every task still queued, then stops the thread.
  ~TaskThread();
  TaskThread(const TaskThread&) = delete;
  TaskThread& operator=(const TaskThread&) = delete;

  void Post(std::function<void()> task);
  // Returns once every task posted so far has run.
  void Flush();

 private:
  void Run();

  Threading m_threading;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  std::condition_variable m_idle;
  std::deque<std::function<void()>> m_queue;
  bool m_busy = false;
  bool m_stop = false;
  std::thread m_thread;
};

}  // namespace session
