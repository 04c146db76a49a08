#pragma once
// Where menu pictures are kept: the toolkit installs the store (it resizes
// pictures), code below it imports through this seam. Without one nothing
// is imported.
#include <string>

namespace varnel {

class IMenuImageStore {
 public:
  virtual ~IMenuImageStore() = default;
  // Copies the source in under the base name; the stored name, or empty.
  virtual std::string ImportImage(const std::string& baseName, const std::string& sourceFile) = 0;
  virtual void DeleteImage(const std::string& fileName) = 0;
};

// Not owned; nullptr removes it.
void SetMenuImageStore(IMenuImageStore* store);
IMenuImageStore* MenuImageStore();

}  // namespace varnel
