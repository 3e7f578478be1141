#include "sim/signal_plot.h"

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <utility>
#include <vector>

#include "base/echoed_text.h"
#include "base/string_format.h"
#include "sim/led_receiver.h"

namespace morvane {
namespace {

// The page: names on the left, the marks above the three lines, the time
// axis below them. Pixels.
constexpr double kLeft = 110;
constexpr double kRight = 20;
constexpr double kSymbolWidth = 32;  // one symbol, two step times
constexpr int kPhaseY = 40;          // clearing, start, closing step, clean-up
constexpr int kByteY = 58;           // each byte's value
constexpr int kPairY = 76;           // each symbol's bit pair
constexpr int kRowTop = 90;
constexpr int kRowPitch = 44;
constexpr int kRowHigh = 4;  // the line's height in its row when on
constexpr int kRowLow = 32;  // and when off
constexpr int kAxisY = kRowTop + 3 * kRowPitch + 6;
constexpr int kHeight = kAxisY + 30;

constexpr struct {
  Lock lock;
  const char* name;
  const char* colour;
} kRows[] = {
    {Lock::kCaps, "Caps Lock", "#1f5fa8"},
    {Lock::kNum, "Num Lock", "#2b8a3e"},
    {Lock::kScroll, "Scroll Lock", "#c0392b"},
};

std::string Escaped(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

// Time to the page's x coordinate.
// The lines begin a lead-in before the timeline's first change, so that the
// levels before it show.
struct Scale {
  uint64_t firstUs = 0;  // the timeline's first change
  double pixelsPerUs = 0;
  static constexpr double kLeadIn = 16;
  double X(uint64_t timeUs) const { return kLeft + kLeadIn + static_cast<double>(timeUs - firstUs) * pixelsPerUs; }
};

// The time of one symbol: from the first symbol to the second; failing that
// the start pattern's hold, which is as long; failing that the default step's.
uint64_t SymbolUs(const LedReception& reception) {
  if (reception.symbols.size() >= 2 && reception.symbols[1].timeUs > reception.symbols[0].timeUs) {
    return reception.symbols[1].timeUs - reception.symbols[0].timeUs;
  }
  if (reception.startSeen && reception.startEndUs > reception.startUs) return reception.startEndUs - reception.startUs;
  return 200000;
}

// A tick step that gives at least 48 pixels between ticks.
uint64_t TickUs(double pixelsPerUs) {
  static constexpr uint64_t kSteps[] = {100000, 200000, 500000, 1000000, 2000000, 5000000, 10000000, 20000000};
  for (const uint64_t step : kSteps) {
    if (static_cast<double>(step) * pixelsPerUs >= 48) return step;
  }
  return kSteps[std::size(kSteps) - 1];
}

// A phase as a band behind the lines, its name at its left edge, or ending
// at its right edge for a phase that the next one follows at once (the
// clearing is too short for its name).
void AppendBand(std::string& svg, const Scale& scale, uint64_t beginUs, uint64_t endUs, const char* fill,
                const char* label, bool labelBefore = false) {
  const double from = scale.X(beginUs);
  const double width = scale.X(endUs) - from;
  svg += Format("<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"%s\"/>\n", from, kPhaseY - 14,
                width > 1 ? width : 1, kAxisY - kPhaseY + 14, fill);
  if (labelBefore) {
    svg += Format("<text x=\"%.1f\" y=\"%d\" text-anchor=\"end\">%s</text>\n", from + width - 3, kPhaseY - 16, label);
  } else {
    svg += Format("<text x=\"%.1f\" y=\"%d\">%s</text>\n", from + 3, kPhaseY, label);
  }
}

void AppendLine(std::string& svg, double x, int fromY, int toY, const char* colour, const char* dash) {
  svg +=
      Format("<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"%s\"%s/>\n", x, fromY, x, toY, colour, dash);
}

// What the page shows of one timeline.
struct Page {
  Page(const SignalPlotInput& shown, LedReception decoded) : input(shown), reception(std::move(decoded)) {}
  const SignalPlotInput& input;
  LedReception reception;
  Scale scale;
  uint64_t startOfTimeline = 0;
  uint64_t endUs = 0;  // the right end of the lines
  bool stopped = false;
  uint64_t stopUs = 0;  // where the clean-up begins; endUs when not stopped
};

// The phases, as bands behind the lines.
void AppendPhases(std::string& svg, const Page& page) {
  const LedReception& reception = page.reception;
  if (reception.cleared && reception.startSeen) {
    AppendBand(svg, page.scale, page.startOfTimeline, reception.startUs, "#ececec", "clearing", true);
  }
  if (reception.startSeen) AppendBand(svg, page.scale, reception.startUs, reception.startEndUs, "#fff1c1", "start");
  if (page.stopped) AppendBand(svg, page.scale, page.stopUs, page.endUs, "#fbe0dc", "clean-up");
}

// The symbols of the signal as sent before any stop: the bit pair of each,
// each byte's value over its four, and the closing step.
void AppendSymbols(std::string& svg, const Page& page) {
  const LedReception& reception = page.reception;
  const std::vector<LedSymbol>& symbols = reception.symbols;
  for (size_t i = 0; i < symbols.size() && symbols[i].timeUs < page.stopUs; ++i) {
    const double x = page.scale.X(symbols[i].timeUs);
    const bool byteStart = i % 4 == 0;
    AppendLine(svg, x, byteStart ? kByteY - 12 : kPairY - 10, kAxisY, byteStart ? "#9a9a9a" : "#dddddd", "");
    svg += Format("<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\" font-size=\"10\">%d%d</text>\n",
                  x + kSymbolWidth / 2, kPairY, symbols[i].caps ? 1 : 0, symbols[i].num ? 1 : 0);
    const size_t byte = i / 4;
    if (i % 4 == 3 && byte < reception.bytes.size()) {
      const double from = page.scale.X(symbols[i - 3].timeUs);
      svg += Format("<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\" font-weight=\"bold\">0x%02x</text>\n",
                    (from + x + kSymbolWidth) / 2, kByteY, static_cast<unsigned>(reception.bytes[byte]));
    }
  }
  if (reception.closingSeen && reception.closingUs < page.stopUs) {
    const double x = page.scale.X(reception.closingUs);
    AppendLine(svg, x, kPhaseY - 14, kAxisY, "#000000", " stroke-dasharray=\"4 3\"");
    svg += Format("<text x=\"%.1f\" y=\"%d\">closing step</text>\n", x + 3, kPhaseY);
  }
}

int LevelY(int top, bool on) { return top + (on ? kRowHigh : kRowLow); }

// The three lines, each turning at each change of its lock.
void AppendLines(std::string& svg, const Page& page) {
  for (size_t row = 0; row < std::size(kRows); ++row) {
    const int top = kRowTop + static_cast<int>(row) * kRowPitch;
    svg += Format("<text x=\"8\" y=\"%d\">%s</text>\n", top + 22, kRows[row].name);
    bool on = LevelOf(page.input.before, kRows[row].lock);
    svg += Format("<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"2\" points=\"%.1f,%d", kRows[row].colour, kLeft,
                  LevelY(top, on));
    for (const IndicatorEvent& event : page.input.timeline) {
      if (event.kind != IndicatorEvent::Kind::kChange || event.lock != kRows[row].lock || event.on == on) continue;
      const double x = page.scale.X(event.timeUs);
      svg += Format(" %.1f,%d %.1f,%d", x, LevelY(top, on), x, LevelY(top, event.on));
      on = event.on;
    }
    svg += Format(" %.1f,%d\"/>\n", page.scale.X(page.endUs), LevelY(top, on));
  }
}

void AppendTimeAxis(std::string& svg, const Page& page) {
  svg += Format("<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#000000\"/>\n", kLeft, kAxisY,
                page.scale.X(page.endUs), kAxisY);
  const uint64_t tickUs = TickUs(page.scale.pixelsPerUs);
  for (uint64_t tick = (page.scale.firstUs + tickUs - 1) / tickUs * tickUs; tick <= page.endUs; tick += tickUs) {
    const double x = page.scale.X(tick);
    AppendLine(svg, x, kAxisY, kAxisY + 5, "#000000", "");
    if (tickUs >= 1000000) {
      svg += Format("<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%llu s</text>\n", x, kAxisY + 18,
                    static_cast<unsigned long long>(tick / 1000000));
    } else {
      svg += Format("<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%.1f s</text>\n", x, kAxisY + 18,
                    static_cast<double>(tick) / 1e6);
    }
  }
}

}  // namespace

std::string DrawSignalSvg(const SignalPlotInput& input) {
  Page page(input, DecodeLedTimeline(input.timeline, input.before));
  const uint64_t symbolUs = SymbolUs(page.reception);
  const uint64_t lastUs = input.timeline.empty() ? 0 : input.timeline.back().timeUs;
  page.startOfTimeline = input.timeline.empty() ? 0 : input.timeline.front().timeUs;
  page.scale.pixelsPerUs = kSymbolWidth / static_cast<double>(symbolUs);
  page.scale.firstUs = page.startOfTimeline;
  // Room after the last change for the closing step's name.
  page.endUs = lastUs + 3 * symbolUs;
  const size_t stopAt = static_cast<size_t>(input.stopAtEvent);
  page.stopped = input.stopAtEvent >= 0 && stopAt <= input.timeline.size();
  page.stopUs = page.endUs;
  if (page.stopped) page.stopUs = stopAt < input.timeline.size() ? input.timeline[stopAt].timeUs : lastUs;
  const double width = page.scale.X(page.endUs) + kRight;

  std::string svg;
  svg += Format(
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%d\" viewBox=\"0 0 %.0f %d\" "
      "font-family=\"sans-serif\" font-size=\"12\">\n",
      width, kHeight, width, kHeight);
  svg += "<title>The keyboard-LED signal as the key device sees it</title>\n";
  // Control bytes and invalid UTF-8 have no place in XML: the description
  // holds their printable form.
  if (!input.description.empty()) svg += "<desc>" + Escaped(PrintableBytes(input.description)) + "</desc>\n";
  svg += Format("<rect width=\"%.0f\" height=\"%d\" fill=\"white\"/>\n", width, kHeight);
  AppendPhases(svg, page);
  AppendSymbols(svg, page);
  AppendLines(svg, page);
  AppendTimeAxis(svg, page);
  svg += "</svg>\n";
  return svg;
}

}  // namespace morvane
