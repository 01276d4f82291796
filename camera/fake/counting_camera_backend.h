// A camera backend that passes every call on to another one and counts the
// calls by operation, so that a test or benchmark sees exactly what the
// panel asks of the camera.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "camera/camera_backend.h"
#include "camera/capture_device.h"
#include "camera/control_events.h"

namespace camera::fake {

// Every public method takes m_mutex, so calls can be counted on one thread while another reads or
// changes settings. The readers return copies, which later calls do not alter.
class CallCounter {
 public:
  void Count(const char* operation) {
    std::chrono::milliseconds delay{};
    {
      std::lock_guard lock(m_mutex);
      ++m_counts[operation];
      // Notes are kept in call order with repeats, so two Gets in a row give two entries, while
      // m_counts only holds the sum.
      if (m_watching && std::this_thread::get_id() == m_watched) {
        m_onWatched.emplace_back(operation);
      }
      // The delay is copied under the lock and slept after its release. Sleeping while holding the
      // mutex would make one slow call hold up counting and reading on all other threads.
      delay = m_delay;
    }
    // A slow camera holds up its caller for real.
    if (delay.count() != 0) std::this_thread::sleep_for(delay);
  }
  // From now on every call takes this long, as on a slow camera.
  void SetCallDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(m_mutex);
    m_delay = delay;
  }
  // From now on, notes the calls made on the calling thread.
  void WatchThisThread() {
    std::lock_guard lock(m_mutex);
    m_watching = true;
    m_watched = std::this_thread::get_id();
    // Only one thread is watched at a time. A call from another thread moves the watch there and
    // drops what was noted before.
    m_onWatched.clear();
  }
  std::vector<std::string> CallsOnWatchedThread() const {
    std::lock_guard lock(m_mutex);
    return m_onWatched;
  }
  std::uint64_t Of(const std::string& operation) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_counts.find(operation);
    // An operation never called gives 0. find is used rather than operator[], which would add a
    // zero entry that then shows up in Counts.
    return it != m_counts.end() ? it->second : 0;
  }
  std::uint64_t Total() const {
    std::lock_guard lock(m_mutex);
    std::uint64_t total = 0;
    for (const auto& entry : m_counts) total += entry.second;
    return total;
  }
  std::map<std::string, std::uint64_t> Counts() const {
    std::lock_guard lock(m_mutex);
    return m_counts;
  }
  void Clear() {
    std::lock_guard lock(m_mutex);
    // Resets the counts only: the call delay, the watched thread and the list of its calls stay as
    // they are.
    m_counts.clear();
  }

 private:
  mutable std::mutex m_mutex;
  std::map<std::string, std::uint64_t> m_counts;
  bool m_watching = false;
  std::chrono::milliseconds m_delay{};
  // Has a meaning only while m_watching is true; until then it is the id of no thread.
  std::thread::id m_watched;
  std::vector<std::string> m_onWatched;
};

namespace counting {

using camera::RefPtr;
using camera::Status;

// The pattern of the wrappers below: keep a reference on the inner object, count under
// "Interface::Method", then pass the call on. The counter is held by plain reference, so it must
// outlive each wrapper.
class Pin final : public camera::RefCounted<camera::IPin> {
 public:
  Pin(RefPtr<camera::IPin> inner, CallCounter& counter) : m_inner(std::move(inner)), m_counter(counter) {}
  Status QueryDirection(camera::PinDirection& direction) override {
    m_counter.Count("IPin::QueryDirection");
    return m_inner->QueryDirection(direction);
  }
  // For VideoControl::Unwrap, which has to hand the inner control the inner pin. The pointer comes
  // straight from m_inner, so it should not be kept longer than this wrapper.
  camera::IPin* Inner() const { return m_inner.Get(); }

 private:
  RefPtr<camera::IPin> m_inner;
  CallCounter& m_counter;
};

class EnumPins final : public camera::RefCounted<camera::IEnumPins> {
 public:
  EnumPins(RefPtr<camera::IEnumPins> inner, CallCounter& counter)
      : m_inner(std::move(inner)), m_counter(counter) {}
  Status Reset() override {
    m_counter.Count("IEnumPins::Reset");
    return m_inner->Reset();
  }
  Status Next(RefPtr<camera::IPin>& pin) override {
    m_counter.Count("IEnumPins::Next");
    RefPtr<camera::IPin> inner;
    const Status status = m_inner->Next(inner);
    // A pin is wrapped only if the inner enumerator gave one; otherwise the caller's pointer is
    // set to null, whatever it held before. The decision rests on the pointer, not the status,
    // which goes back unchanged.
    pin = inner ? camera::MakeRef<Pin>(std::move(inner), m_counter) : nullptr;
    return status;
  }

 private:
  RefPtr<camera::IEnumPins> m_inner;
  CallCounter& m_counter;
};

// One template serves both property interfaces, as their three methods have the same signatures.
// The prefix keeps them apart in the counts: "IAMVideoProcAmp::Get" and "IAMCameraControl::Get"
// are separate entries.
template <typename Interface>
class PropertyControl final : public camera::RefCounted<Interface> {
 public:
  PropertyControl(RefPtr<Interface> inner, CallCounter& counter, std::string prefix)
      : m_inner(std::move(inner)), m_counter(counter), m_prefix(std::move(prefix)) {}
  Status GetRange(std::int32_t property, std::int32_t& minimum, std::int32_t& maximum,
                  std::int32_t& step, std::int32_t& defaultValue, std::int32_t& caps) override {
    // The joined string is a temporary that lives until Count returns. That is long enough,
    // because Count stores its own copies and keeps no pointer.
    m_counter.Count((m_prefix + "::GetRange").c_str());
    return m_inner->GetRange(property, minimum, maximum, step, defaultValue, caps);
  }
  Status Get(std::int32_t property, std::int32_t& value, std::int32_t& flags) override {
    m_counter.Count((m_prefix + "::Get").c_str());
    return m_inner->Get(property, value, flags);
  }
  Status Set(std::int32_t property, std::int32_t value, std::int32_t flags) override {
    m_counter.Count((m_prefix + "::Set").c_str());
    return m_inner->Set(property, value, flags);
  }

 private:
  RefPtr<Interface> m_inner;
  CallCounter& m_counter;
  std::string m_prefix;
};

class VideoControl final : public camera::RefCounted<camera::IAMVideoControl> {
 public:
  VideoControl(RefPtr<camera::IAMVideoControl> inner, CallCounter& counter)
      : m_inner(std::move(inner)), m_counter(counter) {}
  Status GetCaps(camera::IPin* pin, std::int32_t& caps) override {
    m_counter.Count("IAMVideoControl::GetCaps");
    return m_inner->GetCaps(Unwrap(pin), caps);
  }
  Status GetMode(camera::IPin* pin, std::int32_t& mode) override {
    m_counter.Count("IAMVideoControl::GetMode");
    return m_inner->GetMode(Unwrap(pin), mode);
  }
  Status SetMode(camera::IPin* pin, std::int32_t mode) override {
    m_counter.Count("IAMVideoControl::SetMode");
    return m_inner->SetMode(Unwrap(pin), mode);
  }

 private:
  // Callers hold the counting Pin they got from EnumPins, but the inner control must see the pin
  // its own backend made. A null pin gives null from the cast and is passed on as null; a pin of
  // another type goes through untouched.
  static camera::IPin* Unwrap(camera::IPin* pin) {
    auto* counted = dynamic_cast<Pin*>(pin);
    return counted != nullptr ? counted->Inner() : pin;
  }
  RefPtr<camera::IAMVideoControl> m_inner;
  CallCounter& m_counter;
};

// Subscriptions and reads counted; the descriptor is the inner one's.
class ControlEvents final : public camera::RefCounted<camera::IControlEvents> {
 public:
  ControlEvents(RefPtr<camera::IControlEvents> inner, CallCounter& counter)
      : m_inner(std::move(inner)), m_counter(counter) {}
  Status SubscribeProperty(camera::PropertyInterface interface, std::int32_t property) override {
    m_counter.Count("IControlEvents::SubscribeProperty");
    return m_inner->SubscribeProperty(interface, property);
  }
  Status SubscribeMirror() override {
    m_counter.Count("IControlEvents::SubscribeMirror");
    return m_inner->SubscribeMirror();
  }
  Status SubscribeControl(std::uint32_t controlId) override {
    m_counter.Count("IControlEvents::SubscribeControl");
    return m_inner->SubscribeControl(controlId);
  }
  int Descriptor() override { return m_inner->Descriptor(); }
  // Passed on without Count, as is Descriptor, so polling neither shows up in the totals nor takes
  // the call delay.
  short PollEvents() override { return m_inner->PollEvents(); }
  Status Next(camera::ControlEvent& event) override {
    m_counter.Count("IControlEvents::Next");
    return m_inner->Next(event);
  }

 private:
  RefPtr<camera::IControlEvents> m_inner;
  CallCounter& m_counter;
};

// The object a bound device is used through. Each query wraps what the inner filter returns, so
// calls on the controls and pins are counted too. Except for the event object, each successful
// query makes a new wrapper.
class Filter final : public camera::RefCounted<camera::IBaseFilter> {
 public:
  Filter(RefPtr<camera::IBaseFilter> inner, CallCounter& counter)
      : m_inner(std::move(inner)), m_counter(counter) {}
  RefPtr<camera::IAMVideoProcAmp> QueryVideoProcAmp() override {
    m_counter.Count("IBaseFilter::QueryVideoProcAmp");
    RefPtr<camera::IAMVideoProcAmp> inner = m_inner->QueryVideoProcAmp();
    // Null stays null, so the caller still sees that the camera lacks this interface. A wrapper
    // around null would look like support and fail at its first call.
    if (!inner) return nullptr;
    return camera::MakeRef<PropertyControl<camera::IAMVideoProcAmp>>(std::move(inner), m_counter,
                                                                     "IAMVideoProcAmp");
  }
  RefPtr<camera::IAMCameraControl> QueryCameraControl() override {
    m_counter.Count("IBaseFilter::QueryCameraControl");
    RefPtr<camera::IAMCameraControl> inner = m_inner->QueryCameraControl();
    if (!inner) return nullptr;
    return camera::MakeRef<PropertyControl<camera::IAMCameraControl>>(std::move(inner), m_counter,
                                                                      "IAMCameraControl");
  }
  RefPtr<camera::IAMVideoControl> QueryVideoControl() override {
    m_counter.Count("IBaseFilter::QueryVideoControl");
    RefPtr<camera::IAMVideoControl> inner = m_inner->QueryVideoControl();
    if (!inner) return nullptr;
    return camera::MakeRef<VideoControl>(std::move(inner), m_counter);
  }
  Status EnumPins(RefPtr<camera::IEnumPins>& pins) override {
    m_counter.Count("IBaseFilter::EnumPins");
    RefPtr<camera::IEnumPins> inner;
    const Status status = m_inner->EnumPins(inner);
    // The namespace is needed here: inside this class the plain name EnumPins means the method,
    // not the wrapper type.
    pins = inner ? camera::MakeRef<counting::EnumPins>(std::move(inner), m_counter) : nullptr;
    return status;
  }
  // The same object on every call, as the inner filter's.
  RefPtr<camera::IControlEvents> QueryControlEvents() override {
    m_counter.Count("IBaseFilter::QueryControlEvents");
    // Each query is counted, but the wrapper is made once and kept. A null answer is not
    // remembered, so the next query asks the inner filter again.
    if (!m_events) {
      RefPtr<camera::IControlEvents> inner = m_inner->QueryControlEvents();
      if (inner) m_events = camera::MakeRef<ControlEvents>(std::move(inner), m_counter);
    }
    return m_events;
  }

 private:
  RefPtr<camera::IBaseFilter> m_inner;
  RefPtr<camera::IControlEvents> m_events;
  CallCounter& m_counter;
};

class Moniker final : public camera::RefCounted<camera::IMoniker> {
 public:
  Moniker(RefPtr<camera::IMoniker> inner, CallCounter& counter)
      : m_inner(std::move(inner)), m_counter(counter) {}
  Status ReadFriendlyName(std::u16string& name) override {
    m_counter.Count("IMoniker::ReadFriendlyName");
    return m_inner->ReadFriendlyName(name);
  }
  Status BindToObject(RefPtr<camera::IBaseFilter>& filter) override {
    m_counter.Count("IMoniker::BindToObject");
    RefPtr<camera::IBaseFilter> inner;
    const Status status = m_inner->BindToObject(inner);
    // Each successful bind makes a new Filter wrapper, and with it an empty m_events: the event
    // object is shared within one wrapper, not between two binds.
    filter = inner ? camera::MakeRef<Filter>(std::move(inner), m_counter) : nullptr;
    return status;
  }
  Status GetDisplayName(std::u16string& name) override {
    m_counter.Count("IMoniker::GetDisplayName");
    return m_inner->GetDisplayName(name);
  }

 private:
  RefPtr<camera::IMoniker> m_inner;
  CallCounter& m_counter;
};

// Wraps each moniker it hands out, which carries the counting from the device list on to the
// single device.
class EnumMoniker final : public camera::RefCounted<camera::IEnumMoniker> {
 public:
  EnumMoniker(RefPtr<camera::IEnumMoniker> inner, CallCounter& counter)
      : m_inner(std::move(inner)), m_counter(counter) {}
  Status Reset() override {
    m_counter.Count("IEnumMoniker::Reset");
    return m_inner->Reset();
  }
  Status Next(RefPtr<camera::IMoniker>& moniker) override {
    m_counter.Count("IEnumMoniker::Next");
    RefPtr<camera::IMoniker> inner;
    const Status status = m_inner->Next(inner);
    moniker = inner ? camera::MakeRef<Moniker>(std::move(inner), m_counter) : nullptr;
    return status;
  }

 private:
  RefPtr<camera::IEnumMoniker> m_inner;
  CallCounter& m_counter;
};

class CreateDevEnum final : public camera::RefCounted<camera::ICreateDevEnum> {
 public:
  CreateDevEnum(RefPtr<camera::ICreateDevEnum> inner, CallCounter& counter)
      : m_inner(std::move(inner)), m_counter(counter) {}
  Status CreateClassEnumerator(camera::DeviceCategory category,
                               RefPtr<camera::IEnumMoniker>& devices,
                               std::uint32_t flags) override {
    m_counter.Count("ICreateDevEnum::CreateClassEnumerator");
    RefPtr<camera::IEnumMoniker> inner;
    const Status status = m_inner->CreateClassEnumerator(category, inner, flags);
    // Same rule as in the enumerators: no inner object means null for the caller, with the inner
    // status passed on as it is.
    devices = inner ? camera::MakeRef<EnumMoniker>(std::move(inner), m_counter) : nullptr;
    return status;
  }

 private:
  RefPtr<camera::ICreateDevEnum> m_inner;
  CallCounter& m_counter;
};

}  // namespace counting

// The root of the chain: the device enumerator made here wraps its results, which wrap theirs,
// down to pins and controls, all counting into m_counter. This object must therefore outlive
// everything obtained through it, and the inner backend, held by reference, must outlive this
// object.
class CountingCameraBackend final : public camera::CameraBackend {
 public:
  explicit CountingCameraBackend(camera::CameraBackend& inner) : m_inner(inner) {}
  // A reference to the live counter, so a test can set a delay, watch a thread or clear the counts
  // between steps.
  CallCounter& Counter() { return m_counter; }
  // The inner backend's devices come and go as they do there.
  std::unique_ptr<camera::DeviceWatcher> WatchDevices(camera::DeviceChangeCallback changed) override {
    // Only passed on: watching for devices adds nothing to the counts.
    return m_inner.WatchDevices(std::move(changed));
  }

 protected:
  // The inner backend is started just for this one creation and stopped right after, also when
  // nothing was created, so Start and Stop stay paired. The status is not looked at; a null
  // pointer alone means failure, and null is then returned.
  camera::RefPtr<camera::ICreateDevEnum> NewDeviceEnumerator() override {
    m_counter.Count("CoCreateInstance");
    m_inner.Start();
    camera::RefPtr<camera::ICreateDevEnum> inner;
    m_inner.CreateDeviceEnumerator(inner);
    m_inner.Stop();
    if (!inner) return nullptr;
    return camera::MakeRef<counting::CreateDevEnum>(std::move(inner), m_counter);
  }

 private:
  camera::CameraBackend& m_inner;
  CallCounter m_counter;
};

}  // namespace camera::fake
