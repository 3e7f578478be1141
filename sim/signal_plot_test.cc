#include "sim/signal_plot.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/console.h"
#include "sim/call_log.h"
#include "sim/simulated_run.h"

namespace morvane {
namespace {

struct PlottedRun {
  SimulatedDeviceSet devices;
  SimulatedHostState host;
  CallLog log;
  CapturingConsole console;

  std::string Draw(const std::vector<std::string>& arguments) {
    RunSimulated(arguments, devices, host, log, console);
    SignalPlotInput input;
    input.timeline = host.timeline;
    input.before = LevelsBeforeTimeline(host);
    input.stopAtEvent = host.stopAtEvent;
    return DrawSignalSvg(input);
  }
};

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
  return count;
}

// The points of the line drawn after the row named `name`.
int PointsOfRow(const std::string& svg, const std::string& name) {
  const size_t row = svg.find(">" + name + "</text>");
  const size_t from = svg.find("points=\"", row);
  const size_t to = svg.find('"', from + 8);
  if (row == std::string::npos || from == std::string::npos || to == std::string::npos) return -1;
  return Count(svg.substr(from + 8, to - from - 8), ",");
}

int ScrollChanges(const SimulatedHostState& host) {
  int changes = 0;
  for (const IndicatorEvent& event : host.timeline) {
    if (event.kind == IndicatorEvent::Kind::kChange && event.lock == Lock::kScroll) ++changes;
  }
  return changes;
}

// A whole 19-byte message with Num Lock on before: every phase is marked,
// every byte is named once over its symbols, and each lock's line turns at
// each of its changes.
TEST(SignalPlotTest, WholeMessage) {
  PlottedRun run;
  run.host.locks[static_cast<int>(Lock::kNum)] = true;
  const std::string svg = run.Draw({"morvane", "4", "s", "0", "n"});
  ASSERT_EQ(svg.rfind("<svg xmlns=\"http://www.w3.org/2000/svg\"", 0), 0U);
  EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
  EXPECT_NE(svg.find(">clearing</text>"), std::string::npos);
  EXPECT_NE(svg.find(">start</text>"), std::string::npos);
  EXPECT_NE(svg.find(">closing step</text>"), std::string::npos);
  EXPECT_EQ(svg.find("clean-up"), std::string::npos);
  EXPECT_EQ(Count(svg, "font-weight=\"bold\">"), 19);
  // Bytes 0 to 3: 40 0a 02 04, in order.
  const size_t first = svg.find("font-weight=\"bold\">0x40<");
  const size_t second = svg.find("font-weight=\"bold\">0x0a<");
  const size_t third = svg.find("font-weight=\"bold\">0x02<");
  const size_t fourth = svg.find("font-weight=\"bold\">0x04<");
  ASSERT_NE(fourth, std::string::npos);
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_LT(third, fourth);
  // 0x40 goes as the bit pairs 01 00 00 00: the first pair label says 01.
  const size_t pair = svg.find("font-size=\"10\">");
  ASSERT_NE(pair, std::string::npos);
  EXPECT_EQ(svg.substr(pair + 15, 2), "01");
  EXPECT_EQ(Count(svg, "font-size=\"10\">"), 76) << "one bit pair per symbol";
  // A line starts and ends with a point and has two at each change.
  EXPECT_EQ(PointsOfRow(svg, "Scroll Lock"), 2 + 2 * ScrollChanges(run.host));
  EXPECT_EQ(ScrollChanges(run.host), 78) << "start pattern, 76 symbols, closing step";
}

// Stopped by Ctrl+C during the first symbols: the clean-up is marked from
// the stop on, no closing step, and no byte is named that the signal did not
// send whole before the stop.
TEST(SignalPlotTest, StoppedSignal) {
  PlottedRun run;
  run.host.interruptAtCall = 20;
  const std::string svg = run.Draw({"morvane", "4", "s", "0", "n"});
  EXPECT_NE(svg.find(">clean-up</text>"), std::string::npos);
  EXPECT_EQ(svg.find("closing step"), std::string::npos);
  EXPECT_EQ(Count(svg, "font-weight=\"bold\">"), 0) << svg;
  EXPECT_EQ(PointsOfRow(svg, "Scroll Lock"), 2 + 2 * ScrollChanges(run.host));
}

// Markup, control bytes and bytes that are no UTF-8 in the command line:
// the picture stays well-formed XML, its bytes printable ASCII and line ends.
TEST(SignalPlotTest, DescriptionIsEscaped) {
  SignalPlotInput input;
  input.description = std::string("morvane-sim --plot a<b&c>.svg -- 4\x1b[2J\a\r\v\xff\xc3 n") + '\0' + 'x';
  const std::string svg = DrawSignalSvg(input);
  EXPECT_NE(
      svg.find("<desc>morvane-sim --plot a&lt;b&amp;c&gt;.svg -- 4\\x1b[2J\\x07\\x0d\\x0b\\xff\\xc3 n\\x00x</desc>"),
      std::string::npos)
      << svg;
  for (const char c : svg) {
    const auto byte = static_cast<unsigned char>(c);
    EXPECT_TRUE(byte == '\n' || (byte >= 0x20 && byte <= 0x7E)) << "byte " << static_cast<int>(byte);
  }
  // Nothing happened: the three lines are flat.
  EXPECT_EQ(PointsOfRow(svg, "Caps Lock"), 2);
  EXPECT_EQ(PointsOfRow(svg, "Scroll Lock"), 2);
}

}  // namespace
}  // namespace morvane
