// The counted base of every toolkit object, its kind tag and the intrusive
// reference used to hold one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

namespace skin {

// The kind tag lets every operation check what it was given: an operation
// on an object of the wrong kind does nothing and returns 0.
enum class ObjectKind : std::uint8_t {
  Control,
  Window,
  Application,
  SettingsObject,
  ResourceManager,
  ResourcePackage,
  ResourceText,
};

class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  ObjectKind Kind() const { return m_kind; }

  // A new object starts with one reference, its creator's.
  int Retain();
  // Drops one reference; the object is destroyed when none is left.
  // Returns the references left.
  int Release();
  int RefCount() const { return m_refs; }

 protected:
  explicit Object(ObjectKind kind) : m_kind(kind) {}
  virtual ~Object();

 private:
  ObjectKind m_kind;
  int m_refs = 1;
};

// The object as T when it is one (T::IsKindOf), else null.
template <class T>
T* As(Object* object) {
  if (object == nullptr || !T::IsKindOf(*object)) return nullptr;
  return static_cast<T*>(object);
}

template <class T>
const T* As(const Object* object) {
  return As<T>(const_cast<Object*>(object));
}

// An owning, counted reference.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  // Takes one more reference on `object`.
  explicit Ref(T* object) : m_ptr(object) {
    if (m_ptr != nullptr) m_ptr->Retain();
  }
  // Takes over a reference the caller already holds.
  static Ref Adopt(T* object) {
    Ref ref;
    ref.m_ptr = object;
    return ref;
  }
  Ref(const Ref& other) : Ref(other.m_ptr) {}
  Ref(Ref&& other) noexcept : m_ptr(std::exchange(other.m_ptr, nullptr)) {}
  template <class U>
  Ref(Ref<U>&& other) noexcept : m_ptr(other.Detach()) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(m_ptr, other.m_ptr);
    return *this;
  }
  ~Ref() { Reset(); }

  void Reset() {
    if (T* old = std::exchange(m_ptr, nullptr)) old->Release();
  }
  // Gives up the reference without releasing it.
  T* Detach() { return std::exchange(m_ptr, nullptr); }

  T* Get() const { return m_ptr; }
  T* operator->() const { return m_ptr; }
  T& operator*() const { return *m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }

 private:
  T* m_ptr = nullptr;
};

template <class T, class... Args>
Ref<T> MakeRef(Args&&... args) {
  return Ref<T>::Adopt(new T(std::forward<Args>(args)...));
}

}  // namespace skin
