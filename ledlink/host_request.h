// What a run asks of the keyboard host it opens.
#ifndef MORVANE_LEDLINK_HOST_REQUEST_H_
#define MORVANE_LEDLINK_HOST_REQUEST_H_

#include <string>
#include <vector>

#include "ledlink/stop_request.h"

namespace morvane {

struct KeyboardHostRequest {
  StopRequest* stop = nullptr;         // the host's waits end early once it is raised
  std::vector<std::string> keyboards;  // --keyboard words (pick fills it; empty: every keyboard)
};

}  // namespace morvane

#endif  // MORVANE_LEDLINK_HOST_REQUEST_H_
