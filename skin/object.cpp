/*
 * Counts references and deletes the object when the last one goes.
 */
#include "skin/object.h"

namespace skin {

Object::~Object() = default;

int Object::Retain() { return ++m_refs; }

int Object::Release() {
  // The count is copied because m_refs no longer exists after the delete.
  const int left = --m_refs;
  if (left == 0) delete this;
  return left;
}

}  // namespace skin
