// Counted references for the capture-device interfaces: the base every
// interface derives from, an owning smart pointer and the count itself.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace camera {

class IUnknown {
 public:
  virtual std::uint32_t AddRef() = 0;
  // Frees the object when the last reference goes.
  virtual std::uint32_t Release() = 0;

 protected:
  virtual ~IUnknown() = default;
};

// Holds one reference; copies add one, destruction releases it.
template <typename T>
class RefPtr {
 public:
  RefPtr() = default;
  RefPtr(std::nullptr_t) {}  // NOLINT: implicit like a raw pointer
  // Shares `object`: adds a reference of its own.
  explicit RefPtr(T* object) : m_object(object) {
    if (m_object != nullptr) m_object->AddRef();
  }
  RefPtr(const RefPtr& other) : RefPtr(other.m_object) {}
  RefPtr(RefPtr&& other) noexcept : m_object(std::exchange(other.m_object, nullptr)) {}
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  RefPtr(const RefPtr<U>& other) : RefPtr(other.Get()) {}  // NOLINT: upcast
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  RefPtr(RefPtr<U>&& other) noexcept : m_object(other.Detach()) {}  // NOLINT: upcast
  ~RefPtr() { Reset(); }

  RefPtr& operator=(RefPtr other) noexcept {
    std::swap(m_object, other.m_object);
    return *this;
  }
  RefPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  // Takes over a reference the caller already holds.
  static RefPtr Adopt(T* object) {
    RefPtr result;
    result.m_object = object;
    return result;
  }
  // Gives up the reference without releasing it.
  T* Detach() { return std::exchange(m_object, nullptr); }
  void Reset() {
    if (T* object = std::exchange(m_object, nullptr)) object->Release();
  }

  T* Get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  explicit operator bool() const { return m_object != nullptr; }

  friend bool operator==(const RefPtr& a, const RefPtr& b) { return a.m_object == b.m_object; }
  friend bool operator==(const RefPtr& a, std::nullptr_t) { return a.m_object == nullptr; }

 private:
  T* m_object = nullptr;
};

// The reference count for an implementation of one interface.
template <typename Interface>
class RefCounted : public Interface {
 public:
  std::uint32_t AddRef() final { return ++m_references; }
  std::uint32_t Release() final {
    const std::uint32_t left = --m_references;
    if (left == 0) delete this;
    return left;
  }

 protected:
  RefCounted() = default;
  ~RefCounted() override = default;

 private:
  std::atomic<std::uint32_t> m_references{0};
};

template <typename T, typename... Args>
RefPtr<T> MakeRef(Args&&... args) {
  return RefPtr<T>(new T(std::forward<Args>(args)...));
}

}  // namespace camera
