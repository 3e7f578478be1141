#include "platform/linux/directory_scan.h"

#include <dirent.h>

#include <cerrno>
#include <cstring>

namespace morvane {

int ScanDirectoryWhile(const std::string& directory, const std::function<bool(const char* name)>& visit) {
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) return errno;
  while (const dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (!visit(entry->d_name)) break;
  }
  closedir(dir);
  return 0;
}

int ScanDirectory(const std::string& directory, const std::function<void(const char* name)>& visit) {
  return ScanDirectoryWhile(directory, [&visit](const char* name) {
    visit(name);
    return true;
  });
}

}  // namespace morvane
