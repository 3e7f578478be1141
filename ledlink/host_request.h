// What a run asks of the keyboard host it opens, passed unchanged from the
// driver through the platform's opener to every host's own opener, so that
// something new a person asks of the hosts is one field here, not a new
// argument in every opener and call site.
#ifndef MORVANE_LEDLINK_HOST_REQUEST_H_
#define MORVANE_LEDLINK_HOST_REQUEST_H_

#include <string>
#include <vector>

#include "ledlink/stop_request.h"

namespace morvane {

struct KeyboardLayout;

struct KeyboardHostRequest {
  StopRequest* stop = nullptr;  // the host's waits end early once it is raised; null: nothing ends them early
  // The words of --keyboard, the keyboards the person picked (filled by the
  // command line's --keyboard); empty: every keyboard the host reaches.
  std::vector<std::string> keyboards;
  // The computer's keyboard layout (base/keyboard_layout.h), for a key
  // source that reads characters (a terminal); null or a layout without a
  // name: read them as a US layout types them.
  const KeyboardLayout* layout = nullptr;
};

}  // namespace morvane

#endif  // MORVANE_LEDLINK_HOST_REQUEST_H_
