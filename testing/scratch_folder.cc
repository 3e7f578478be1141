#include "testing/scratch_folder.h"

#include <stdlib.h>

#include <filesystem>

namespace morvane {

ScratchFolder::ScratchFolder(const std::string& what) {
  std::string pattern = "/tmp/morvane-" + what + "-XXXXXX";
  if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  if (!path_.empty()) std::filesystem::remove_all(path_);
}

}  // namespace morvane
