// The scripted driver's streaming: formats, sizes and intervals, one buffer
// queue per node owned by the descriptor that requested it, frames the test
// delivers, and another program that holds the node.
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "camera/frame_converter.h"
#include "camera/v4l2/fake_v4l2_driver.h"
#include "platform/file_descriptor.h"

namespace camera::v4l2::fake {
namespace {

// Buffers live at offsets a page apart, as a driver hands them out.
constexpr std::uint32_t kBufferOffsetStep = 0x1000;
// A larger request is cut to this many: asking for 32 buffers gets 8, and VIDIOC_REQBUFS writes
// the 8 back for the caller to read.
constexpr std::uint32_t kMaxBuffers = 8;

struct Current {
  std::uint32_t pixelFormat;
  std::uint32_t width;
  std::uint32_t height;
};

// A pixel format of 0 means that nothing was set yet, so the first listed mode stands in. Only the
// pixel format is tested: a width or height scripted without it is ignored as soon as the node
// lists a mode.
Current CurrentOf(const FakeStreaming& streaming) {
  if (streaming.pixelFormat != 0 || streaming.modes.empty()) {
    return {streaming.pixelFormat, streaming.width, streaming.height};
  }
  const FakeStreamMode& first = streaming.modes.front();
  return {first.pixelFormat, first.width, first.height};
}

// Clears the whole structure first, so a caller that still needs the requested format must read it
// before this call. VIDIOC_REQBUFS also uses this to size its buffers, which keeps them equal to
// the sizeimage that VIDIOC_G_FMT reports.
void FillFormat(const Current& current, v4l2_pix_format& pix) {
  std::memset(&pix, 0, sizeof pix);
  pix.pixelformat = current.pixelFormat;
  pix.width = current.width;
  pix.height = current.height;
  pix.field = V4L2_FIELD_NONE;
  VideoFormat format;
  format.pixelFormat = current.pixelFormat;
  format.width = static_cast<std::int32_t>(current.width);
  format.height = static_cast<std::int32_t>(current.height);
  pix.bytesperline = TightBytesPerLine(current.pixelFormat, format.width);
  const std::uint64_t raw = RawFrameBytes(format);
  // Without a raw frame size, two bytes per pixel are reserved: 640x480 gives 614400 bytes.
  pix.sizeimage = raw != 0 ? static_cast<std::uint32_t>(raw) : current.width * current.height * 2;
  pix.colorspace = V4L2_COLORSPACE_SRGB;
}

}  // namespace

// Closes the eventfds the driver kept for itself; the copies WatchNodeClosing returned belong to
// their callers. No lock is taken, so no other thread may still be using the driver.
FakeV4l2Driver::~FakeV4l2Driver() {
  for (auto& [name, queue] : m_queues) {
    for (const int watch : queue.closingWatches) ::close(watch);
  }
  for (const auto& [fd, wake] : m_wakes) ::close(wake);
}

// Keep this list in step with the switch in StreamIoctl, which has a case for each request named
// here.
bool FakeV4l2Driver::IsStreamRequest(unsigned long request) {
  switch (request) {
    case VIDIOC_ENUM_FMT:
    case VIDIOC_ENUM_FRAMESIZES:
    case VIDIOC_ENUM_FRAMEINTERVALS:
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT:
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM:
    case VIDIOC_REQBUFS:
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF:
    case VIDIOC_DQBUF:
    case VIDIOC_STREAMON:
    case VIDIOC_STREAMOFF:
      return true;
    default:
      return false;
  }
}

// Answers with 0 or a negative errno and takes no lock itself. Formats live in the node, buffers
// in the queue kept under its name. A buffer's round is VIDIOC_REQBUFS, which makes `fd` the
// owner, VIDIOC_QBUF, then DeliverFrame, which moves it from `queued` to `filled`, and
// VIDIOC_DQBUF.
int FakeV4l2Driver::StreamIoctl(int fd, FakeNode& node, unsigned long request, void* argument) {
  FakeStreaming& streaming = node.streaming;
  Queue& queue = m_queues[node.name];
  // False as well when nobody owns the queue, so requests that need ownership compare the owner
  // with `fd` themselves.
  const bool othersOwn = queue.owner >= 0 && queue.owner != fd;
  switch (request) {
    case VIDIOC_ENUM_FMT: {
      auto* description = static_cast<v4l2_fmtdesc*>(argument);
      // A pixel format counts once, at the place of its first mode. Modes in formats A, B, A list
      // A at index 0 and B at index 1; index 2 ends the listing with EINVAL.
      std::vector<std::uint32_t> formats;
      for (const FakeStreamMode& mode : streaming.modes) {
        if (std::find(formats.begin(), formats.end(), mode.pixelFormat) == formats.end()) {
          formats.push_back(mode.pixelFormat);
        }
      }
      if (description->index >= formats.size()) return -EINVAL;
      description->pixelformat = formats[description->index];
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* size = static_cast<v4l2_frmsizeenum*>(argument);
      std::uint32_t seen = 0;
      for (const FakeStreamMode& mode : streaming.modes) {
        if (mode.pixelFormat != size->pixel_format) continue;
        // `seen` counts only modes of the wanted pixel format. For index 1 the first match
        // compares 0 and is passed over, the second compares 1 and answers.
        if (seen++ != size->index) continue;
        size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        size->discrete.width = mode.width;
        size->discrete.height = mode.height;
        return 0;
      }
      return -EINVAL;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto* interval = static_cast<v4l2_frmivalenum*>(argument);
      for (const FakeStreamMode& mode : streaming.modes) {
        if (mode.pixelFormat != interval->pixel_format || mode.width != interval->width ||
            mode.height != interval->height) {
          continue;
        }
        // The first mode of that format and size decides; a later duplicate's intervals are not
        // reached.
        if (interval->index >= mode.intervals.size()) return -EINVAL;
        interval->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        interval->discrete.numerator = mode.intervals[interval->index].first;
        interval->discrete.denominator = mode.intervals[interval->index].second;
        return 0;
      }
      return -EINVAL;
    }
    case VIDIOC_G_FMT: {
      auto* format = static_cast<v4l2_format*>(argument);
      if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
      FillFormat(CurrentOf(streaming), format->fmt.pix);
      return 0;
    }
    case VIDIOC_S_FMT: {
      auto* format = static_cast<v4l2_format*>(argument);
      if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
      if (streaming.busyError != 0) return -streaming.busyError;
      // The buffers were sized for the current format, so even their owner must release them with
      // a VIDIOC_REQBUFS of count 0 before it can change the format.
      if (othersOwn || (queue.owner == fd && !queue.buffers.empty())) return -EBUSY;
      if (streaming.modes.empty()) return -EINVAL;
      // The listed mode asked for, else the first of the pixel format,
      // else the first of all, as drivers answer.
      const FakeStreamMode* chosen = nullptr;
      for (const FakeStreamMode& mode : streaming.modes) {
        if (mode.pixelFormat != format->fmt.pix.pixelformat) continue;
        // Kept as the fallback while the search for the exact size goes on. With 640x480 and
        // 1280x720 listed in that order, asking for 800x600 gets 640x480; no nearest size is
        // looked for.
        if (chosen == nullptr) chosen = &mode;
        if (mode.width == format->fmt.pix.width && mode.height == format->fmt.pix.height) {
          chosen = &mode;
          break;
        }
      }
      if (chosen == nullptr) chosen = &streaming.modes.front();
      streaming.pixelFormat = chosen->pixelFormat;
      streaming.width = chosen->width;
      streaming.height = chosen->height;
      // A new format starts at its mode's first interval, so an interval chosen earlier has to be
      // set again. A mode without intervals leaves the old one in place.
      if (!chosen->intervals.empty()) streaming.interval = chosen->intervals.front();
      // The request succeeds even when another mode was chosen, so the caller learns the real
      // format only from what is written back here.
      FillFormat(CurrentOf(streaming), format->fmt.pix);
      return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
      auto* parm = static_cast<v4l2_streamparm*>(argument);
      if (parm->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
      if (request == VIDIOC_S_PARM) {
        // Copied out now, because the reply below clears the union that holds it.
        const v4l2_fract wanted = parm->parm.capture.timeperframe;
        const Current current = CurrentOf(streaming);
        for (const FakeStreamMode& mode : streaming.modes) {
          if (mode.pixelFormat != current.pixelFormat || mode.width != current.width ||
              mode.height != current.height) {
            continue;
          }
          for (const auto& interval : mode.intervals) {
            // The parts are compared, not the quotient: 2/60 does not match a listed 1/30. An
            // unlisted interval is no error; the request returns 0 and the reply carries the
            // interval still in force.
            if (interval.first == wanted.numerator && interval.second == wanted.denominator) {
              streaming.interval = interval;
            }
          }
        }
      }
      std::memset(&parm->parm, 0, sizeof parm->parm);
      parm->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
      parm->parm.capture.timeperframe = {streaming.interval.first, streaming.interval.second};
      return 0;
    }
    case VIDIOC_REQBUFS: {
      auto* requested = static_cast<v4l2_requestbuffers*>(argument);
      if (requested->type != V4L2_BUF_TYPE_VIDEO_CAPTURE ||
          requested->memory != V4L2_MEMORY_MMAP) {
        return -EINVAL;
      }
      // Releasing comes before the busy check, so an owner can give its buffers back while another
      // program is scripted as holding the node.
      if (requested->count == 0) {
        if (othersOwn) return -EBUSY;
        ReleaseQueue(queue);
        return 0;
      }
      if (streaming.busyError != 0) return -streaming.busyError;
      if (othersOwn || queue.streaming) return -EBUSY;
      v4l2_pix_format pix;
      FillFormat(CurrentOf(streaming), pix);
      // The owner may ask again while it is not streaming. That replaces the buffers, so addresses
      // mapped from the old ones must no longer be used.
      queue.buffers.assign(std::min(requested->count, kMaxBuffers),
                           std::vector<std::uint8_t>(pix.sizeimage));
      queue.queued.clear();
      queue.filled.clear();
      queue.owner = fd;
      requested->count = static_cast<std::uint32_t>(queue.buffers.size());
      return 0;
    }
    case VIDIOC_QUERYBUF: {
      auto* buffer = static_cast<v4l2_buffer*>(argument);
      if (queue.owner != fd || buffer->index >= queue.buffers.size()) return -EINVAL;
      buffer->length = static_cast<std::uint32_t>(queue.buffers[buffer->index].size());
      // The offset is only a key that MapBuffer divides back into an index: buffer 2 gets 0x2000.
      // Buffers larger than a step therefore do not overlap.
      buffer->m.offset = buffer->index * kBufferOffsetStep;
      return 0;
    }
    case VIDIOC_QBUF: {
      auto* buffer = static_cast<v4l2_buffer*>(argument);
      if (queue.owner != fd || buffer->index >= queue.buffers.size()) return -EINVAL;
      // An index may wait in the queue only once. Streaming is not required, so buffers can be
      // queued before VIDIOC_STREAMON.
      if (std::find(queue.queued.begin(), queue.queued.end(), buffer->index) != queue.queued.end()) {
        return -EINVAL;
      }
      queue.queued.push_back(buffer->index);
      return 0;
    }
    case VIDIOC_DQBUF: {
      auto* buffer = static_cast<v4l2_buffer*>(argument);
      // EINVAL tells that no frame can come in this state, while EAGAIN below tells that none is
      // ready yet.
      if (queue.owner != fd || !queue.streaming) return -EINVAL;
      if (queue.filled.empty()) return -EAGAIN;
      // Taken by value, since the pop destroys the entry.
      const Queue::Filled filled = queue.filled.front();
      queue.filled.pop_front();
      buffer->index = filled.index;
      buffer->bytesused = filled.bytes;
      buffer->sequence = filled.sequence;
      buffer->flags = filled.error ? V4L2_BUF_FLAG_ERROR : 0;
      buffer->length = static_cast<std::uint32_t>(queue.buffers[filled.index].size());
      return 0;
    }
    case VIDIOC_STREAMON:
      if (streaming.busyError != 0) return -streaming.busyError;
      if (queue.owner != fd || queue.buffers.empty()) return -EINVAL;
      queue.streaming = true;
      return 0;
    // Stopping drops waiting and filled buffers but keeps the buffers and their owner. After a new
    // VIDIOC_STREAMON each buffer must be queued again before a frame can land in it.
    case VIDIOC_STREAMOFF:
      if (queue.owner != fd) return -EINVAL;
      queue.streaming = false;
      queue.queued.clear();
      queue.filled.clear();
      return 0;
    default:
      return -ENOTTY;
  }
}

// The frame sequence and the closing watches are left alone: numbering continues for the next
// owner, and watchers still hear of later closings.
void FakeV4l2Driver::ReleaseQueue(Queue& queue) {
  queue.owner = -1;
  queue.streaming = false;
  queue.buffers.clear();
  queue.queued.clear();
  queue.filled.clear();
}

// The watches stay registered, so each later stop signals them again.
void FakeV4l2Driver::TellClosing(Queue& queue) {
  for (const int watch : queue.closingWatches) platform::SignalEventFd(watch);
}

// Made on a descriptor's first wait. A failed eventfd is not remembered, so the next wait tries
// again.
int FakeV4l2Driver::WakeOf(int fd) {
  const auto found = m_wakes.find(fd);
  if (found != m_wakes.end()) return found->second;
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake >= 0) m_wakes[fd] = wake;
  return wake;
}

// Descriptors that never waited have no eventfd and are passed over.
void FakeV4l2Driver::WakeStreams(const std::string& node) {
  for (const auto& [fd, name] : m_open) {
    if (name != node) continue;
    if (const auto found = m_wakes.find(fd); found != m_wakes.end()) platform::SignalEventFd(found->second);
  }
}

bool FakeV4l2Driver::DeliverFrame(const std::string& node, const std::vector<std::uint8_t>& bytes,
                                  bool error) {
  std::lock_guard lock(m_mutex);
  Queue& queue = m_queues[node];
  // Counted before the checks, so a lost frame leaves a gap: if the second of three frames finds
  // no queued buffer, the reader sees sequences 1 and 3.
  ++queue.sequence;
  if (!queue.streaming || queue.queued.empty()) return false;
  const std::uint32_t index = queue.queued.front();
  queue.queued.pop_front();
  std::vector<std::uint8_t>& buffer = queue.buffers[index];
  // A longer frame is cut to the buffer. After a shorter one the rest of the buffer keeps its old
  // bytes, and only `bytesused` tells where the frame ends.
  const std::size_t copied = std::min(bytes.size(), buffer.size());
  std::memcpy(buffer.data(), bytes.data(), copied);
  queue.filled.push_back({index, static_cast<std::uint32_t>(copied), error, queue.sequence});
  // Signalled after the frame is in `filled`, so a woken waiter finds it. An owner that has not
  // waited yet misses nothing, as WaitForStream looks at `filled` before it sleeps.
  if (const auto found = m_wakes.find(queue.owner); found != m_wakes.end()) platform::SignalEventFd(found->second);
  return true;
}

void FakeV4l2Driver::SetBusy(const std::string& node, int error, std::vector<std::string> holders) {
  std::lock_guard lock(m_mutex);
  FakeNode* found = Node(node);
  if (found == nullptr) return;
  found->streaming.busyError = error;
  // Replaced on each call, so stopping without naming holders clears them.
  found->streaming.holders = std::move(holders);
  if (error == 0) TellClosing(m_queues[node]);
}

bool FakeV4l2Driver::IsStreaming(const std::string& node) const {
  std::lock_guard lock(m_mutex);
  const auto found = m_queues.find(node);
  return found != m_queues.end() && found->second.streaming;
}

std::size_t FakeV4l2Driver::RequestedBuffers(const std::string& node) const {
  std::lock_guard lock(m_mutex);
  const auto found = m_queues.find(node);
  return found == m_queues.end() ? 0 : found->second.buffers.size();
}

// One count for the whole driver, not per node.
std::size_t FakeV4l2Driver::MappedBuffers() const {
  std::lock_guard lock(m_mutex);
  return m_mapped;
}

std::size_t FakeV4l2Driver::QueuedBuffers(const std::string& node) const {
  std::lock_guard lock(m_mutex);
  const auto found = m_queues.find(node);
  return found == m_queues.end() ? 0 : found->second.queued.size();
}

// The result's interval list holds just the interval in force. An unknown node gives a mode of
// zeros.
FakeStreamMode FakeV4l2Driver::CurrentMode(const std::string& node) const {
  std::lock_guard lock(m_mutex);
  for (const FakeNode& candidate : m_nodes) {
    if (candidate.name != node) continue;
    const Current current = CurrentOf(candidate.streaming);
    return {current.pixelFormat, current.width, current.height, {candidate.streaming.interval}};
  }
  return {};
}

void* FakeV4l2Driver::MapBuffer(int fd, std::size_t length, std::uint32_t offset) {
  std::lock_guard lock(m_mutex);
  const auto open = m_open.find(fd);
  if (open == m_open.end()) return nullptr;
  Queue& queue = m_queues[open->second];
  // Undoes the offset from VIDIOC_QUERYBUF: 0x2000 is buffer 2, while 0x2800 lies between steps
  // and is refused.
  const std::uint32_t index = offset / kBufferOffsetStep;
  if (queue.owner != fd || offset % kBufferOffsetStep != 0 || index >= queue.buffers.size() ||
      length > queue.buffers[index].size()) {
    return nullptr;
  }
  ++m_mapped;
  // Points straight into the queue's storage, so it holds only until the buffers are replaced or
  // released.
  return queue.buffers[index].data();
}

// Only the count changes; the memory belongs to the queue.
void FakeV4l2Driver::UnmapBuffer(void* address, std::size_t /*length*/) {
  std::lock_guard lock(m_mutex);
  if (address != nullptr && m_mapped > 0) --m_mapped;
}

// Checks under the lock, sleeps without it so that DeliverFrame can run, then checks again. The
// result combines flags; 0 means that the time ran out or the wakeup brought nothing for this
// descriptor.
int FakeV4l2Driver::WaitForStream(int fd, int wakeFd, int timeoutMs) {
  int wake = -1;
  {
    std::lock_guard lock(m_mutex);
    const auto open = m_open.find(fd);
    if (open == m_open.end()) return WaitForError;
    if (Node(open->second) == nullptr) return WaitForError;
    const Queue& queue = m_queues[open->second];
    if (queue.owner == fd && !queue.filled.empty()) return WaitForFrame;
    wake = WakeOf(fd);
  }
  // An eventfd keeps its signal, so a frame delivered between the unlock and this poll still ends
  // the wait.
  pollfd fds[2] = {{wake, POLLIN, 0}, {wakeFd, POLLIN, 0}};
  ::poll(fds, 2, timeoutMs);
  if (wake >= 0) {
    std::uint64_t count = 0;
    // Emptied before `filled` is checked again: a frame arriving in between is either seen there
    // or leaves a signal for the next wait. `wakeFd` is left for the caller to drain.
    while (::read(wake, &count, sizeof count) > 0) {
    }
  }
  std::lock_guard lock(m_mutex);
  int result = (fds[1].revents & POLLIN) != 0 ? WaitForWake : 0;
  // Looked up afresh, since the descriptor may have been closed or its node unplugged during the
  // sleep.
  const auto open = m_open.find(fd);
  if (open == m_open.end() || Node(open->second) == nullptr) return result | WaitForError;
  const Queue& queue = m_queues[open->second];
  if (queue.owner == fd && !queue.filled.empty()) result |= WaitForFrame;
  return result;
}

int FakeV4l2Driver::WatchNodeClosing(const std::string& path) {
  std::lock_guard lock(m_mutex);
  const std::string prefix = "/dev/";
  if (path.rfind(prefix, 0) != 0) return -1;
  const int watch = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (watch < 0) return -1;
  // The caller closes its own copy; the fake signals the one it keeps.
  const int copy = ::dup(watch);
  if (copy < 0) {
    ::close(watch);
    return -1;
  }
  // Both descriptors share one counter, so a signal on the kept one makes the caller's copy
  // readable. The node need not exist yet: "/dev/video0" registers under "video0".
  m_queues[path.substr(prefix.size())].closingWatches.push_back(watch);
  return copy;
}

std::vector<std::string> FakeV4l2Driver::ProgramsHolding(const std::string& path) {
  std::lock_guard lock(m_mutex);
  const std::string prefix = "/dev/";
  if (path.rfind(prefix, 0) != 0) return {};
  const FakeNode* node = Node(path.substr(prefix.size()));
  return node != nullptr ? node->streaming.holders : std::vector<std::string>{};
}

}  // namespace camera::v4l2::fake
