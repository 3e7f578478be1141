#include "platform/linux/directory_scan.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

namespace morvane {

int ScanDirectory(const std::string& directory, const std::function<void(const char* name)>& visit) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return errno;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    visit(entry->d_name);
  }
  closedir(dir);
  return 0;
}

}  // namespace morvane
