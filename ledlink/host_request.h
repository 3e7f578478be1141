// What a run asks of the opener of a keyboard host (or of a key source):
// one record, so that every opener takes the same shape.
#ifndef MORVANE_LEDLINK_HOST_REQUEST_H_
#define MORVANE_LEDLINK_HOST_REQUEST_H_

#include <string>
#include <vector>

#include "ledlink/stop_request.h"

namespace morvane {

struct KeyboardHostRequest {
  StopRequest* stop = nullptr;         // the host's waits end early once it is raised
  std::vector<std::string> keyboards;  // --keyboard words (empty: every keyboard)
};

}  // namespace morvane

#endif  // MORVANE_LEDLINK_HOST_REQUEST_H_
