// A picture of the keyboard-LED signal as the key device sees it: Caps Lock,
// Num Lock and Scroll Lock over time, drawn as an SVG document by morvane-sim
// --plot. Above the three lines it marks what the device makes of them: the
// clearing, the start pattern, each byte's value over its four symbols with
// the bit pair of each symbol, the closing step and, after a stop, the
// clean-up.
//
// The picture is plain text made the same way every time, so a picture kept
// in the documents can be compared with what the tool draws today.
#ifndef MORVANE_SIM_SIGNAL_PLOT_H_
#define MORVANE_SIM_SIGNAL_PLOT_H_

#include <span>
#include <string>

#include "sim/indicator_timeline.h"

namespace morvane {

struct SignalPlotInput {
  std::span<const IndicatorEvent> timeline;
  LockLevels before;  // the levels before the timeline's first change
  // The clean-up's changes begin at this event (SimulatedHostState's
  // stopAtEvent); -1 when the signal was not stopped.
  long stopAtEvent = -1;
  // What drew it, kept in the picture's description (the command line),
  // every byte outside 0x20 to 0x7E there as \xHH.
  std::string description;
};

// Returns a whole SVG document. An empty timeline gives a picture with the
// three lines flat at their levels before.
std::string DrawSignalSvg(const SignalPlotInput& input);

}  // namespace morvane

#endif  // MORVANE_SIM_SIGNAL_PLOT_H_
