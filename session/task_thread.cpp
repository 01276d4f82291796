/*
 * Runs posted callables one after another on a thread that the first Post starts. The mutex guards
 * the queue and both flags, but Run releases it around each task, so Post never waits for a
 * running one.
 */
#include "session/task_thread.h"

#include <utility>

namespace session {

TaskThread::~TaskThread() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  if (m_thread.joinable()) m_thread.join();
}

void TaskThread::Post(std::function<void()> task) {
  if (!task) return;
  if (m_threading == Threading::Caller) {
    task();
    return;
  }
  {
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(task));
    if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
  }
  m_wake.notify_one();
}

void TaskThread::Flush() {
  std::unique_lock lock(m_mutex);
  // An empty queue is not enough: Run takes a task out before running it.
  m_idle.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void TaskThread::Run() {
  std::unique_lock lock(m_mutex);
  for (;;) {
    m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
    if (m_queue.empty()) return;
    std::function<void()> task = std::move(m_queue.front());
    m_queue.pop_front();
    m_busy = true;
    lock.unlock();
    task();
    // Destroys the task's captures unlocked, and before Flush can return.
    task = nullptr;
    lock.lock();
    m_busy = false;
    if (m_queue.empty()) m_idle.notify_all();
  }
}

}  // namespace session
