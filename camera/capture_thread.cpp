/*
 * Runs a body on a worker thread and asks it to stop through a flag and an eventfd, both in a Run
 * the two sides share.
 */
#include "camera/capture_thread.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/file_descriptor.h"

namespace camera {

CaptureThread::Run::Run() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CaptureThread::Run::~Run() {
  if (m_wake >= 0) ::close(m_wake);
}

void CaptureThread::Run::RequestStop() {
  m_stop.store(true, std::memory_order_release);
  if (m_wake >= 0) platform::SignalEventFd(m_wake);
}

CaptureThread::~CaptureThread() {
  Stop();
  // Everything the thread uses is its own or shared with it: it may end
  // after this object is gone.
  if (m_thread.joinable()) m_thread.detach();
}

bool CaptureThread::Start(std::function<void(Run&)> body) {
  if (m_run != nullptr) return false;
  auto run = std::make_shared<Run>();
  m_run = run;
  std::thread previous = std::move(m_thread);
  // The new thread joins its predecessor first, so bodies never overlap and Start need not wait; a
  // run stopped meanwhile skips its body.
  m_thread = std::thread([run, previous = std::move(previous), body = std::move(body)]() mutable {
    if (previous.joinable()) previous.join();
    if (!run->StopRequested()) body(*run);
  });
  return true;
}

void CaptureThread::Stop() {
  if (m_run == nullptr) return;
  m_run->RequestStop();
  // Clearing the run lets Start succeed again while the old thread is still finishing.
  m_run.reset();
}

void CaptureThread::Join() {
  Stop();
  if (m_thread.joinable()) m_thread.join();
}

}  // namespace camera
