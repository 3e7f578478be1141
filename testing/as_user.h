// For the tests of what one user of the group morvane can do to another's
// files (POSIX, as root): a body run in a child process as another user.
#ifndef MORVANE_TESTING_AS_USER_H_
#define MORVANE_TESTING_AS_USER_H_

#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

namespace morvane {

// Runs body in a child process as user uid, group gid, with the
// supplementary groups; returns what body returned ("" for all well), or why
// it could not run ("no pipe", "no fork", "cannot become the user").
inline std::string InChildAsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups,
                                 const std::function<std::string()>& body) {
  int ends[2];
  if (pipe(ends) != 0) return "no pipe";
  const pid_t child = fork();
  if (child < 0) return "no fork";
  if (child == 0) {
    close(ends[0]);
    const std::string said = setgroups(groups.size(), groups.data()) == 0 && setgid(gid) == 0 && setuid(uid) == 0
                                 ? body()
                                 : "cannot become the user";
    if (write(ends[1], said.data(), said.size()) < 0) _exit(2);
    _exit(said.empty() ? 0 : 1);
  }
  close(ends[1]);
  std::string said;
  char buffer[512];
  ssize_t got = 0;
  while ((got = read(ends[0], buffer, sizeof buffer)) > 0) said.append(buffer, static_cast<size_t>(got));
  close(ends[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return said;
}

// A child process as user uid that runs body, sends back what it returned
// and then lives on, holding whatever body left open or locked, until the
// object is destroyed.
class ChildHoldingAsUser {
 public:
  ChildHoldingAsUser(uid_t uid, gid_t gid, const std::vector<gid_t>& groups, const std::function<std::string()>& body) {
    int ends[2];
    if (pipe(ends) != 0) return;
    child_ = fork();
    if (child_ == 0) {
      close(ends[0]);
      const std::string said = setgroups(groups.size(), groups.data()) == 0 && setgid(gid) == 0 && setuid(uid) == 0
                                   ? body() + "|"
                                   : "cannot become the user";
      if (write(ends[1], said.data(), said.size()) < 0) _exit(2);
      close(ends[1]);
      pause();
      _exit(0);
    }
    close(ends[1]);
    said_.clear();
    char buffer[512];
    ssize_t got = 0;
    while (said_.find('|') == std::string::npos && said_ != "cannot become the user" &&
           (got = read(ends[0], buffer, sizeof buffer)) > 0) {
      said_.append(buffer, static_cast<size_t>(got));
    }
    close(ends[0]);
    if (!said_.empty() && said_.back() == '|') said_.pop_back();
  }
  ~ChildHoldingAsUser() {
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    int status = 0;
    waitpid(child_, &status, 0);
  }
  ChildHoldingAsUser(const ChildHoldingAsUser&) = delete;
  ChildHoldingAsUser& operator=(const ChildHoldingAsUser&) = delete;
  // What body returned ("" for all well), or why it could not run.
  const std::string& said() const { return said_; }

 private:
  pid_t child_ = -1;
  std::string said_ = "no child";
};

}  // namespace morvane

#endif  // MORVANE_TESTING_AS_USER_H_
