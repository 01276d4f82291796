// What a loaded layout asks of the resource packages: texts by id in the
// current language, and image files by id.
#pragma once

#include <string>

namespace skin {

class ResourceResolver {
 public:
  virtual ~ResourceResolver() = default;
  // False when no package has the id, in the current language or in "en".
  virtual bool FindText(int id, std::u16string* text) const = 0;
  // Full path of the image file with this id; empty when there is none.
  virtual std::string ImagePath(int id) const = 0;
};

}  // namespace skin
