// A folder of a test's own under /tmp, removed with all it holds when the
// object goes: for the stand-ins of /proc, sysfs and record directories.
#ifndef MORVANE_TESTING_SCRATCH_FOLDER_H_
#define MORVANE_TESTING_SCRATCH_FOLDER_H_

#include <string>

namespace morvane {

class ScratchFolder {
 public:
  // /tmp/morvane-WHAT-XXXXXX, mode 0700.
  explicit ScratchFolder(const std::string& what = "scratch");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string At(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

}  // namespace morvane

#endif  // MORVANE_TESTING_SCRATCH_FOLDER_H_
