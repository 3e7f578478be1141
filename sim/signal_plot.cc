#include "sim/signal_plot.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <vector>

#include "base/console.h"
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

void Appendf(std::string& text, const char* format, ...) MORVANE_PRINTF_FORMAT(2, 3);
void Appendf(std::string& text, const char* format, ...) {
  char buffer[512];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  if (length > 0) text.append(buffer, static_cast<size_t>(length) < sizeof buffer ? length : sizeof buffer - 1);
}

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
void AppendBand(std::string& svg, const Scale& scale, uint64_t fromUs, uint64_t toUs, const char* fill,
                const char* label, bool labelBefore = false) {
  const double from = scale.X(fromUs);
  const double width = scale.X(toUs) - from;
  Appendf(svg, "<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"%s\"/>\n", from, kPhaseY - 14,
          width > 1 ? width : 1, kAxisY - kPhaseY + 14, fill);
  if (labelBefore) {
    Appendf(svg, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"end\">%s</text>\n", from + width - 3, kPhaseY - 16, label);
  } else {
    Appendf(svg, "<text x=\"%.1f\" y=\"%d\">%s</text>\n", from + 3, kPhaseY, label);
  }
}

void AppendLine(std::string& svg, double x, int fromY, int toY, const char* colour, const char* dash) {
  Appendf(svg, "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"%s\"%s/>\n", x, fromY, x, toY, colour, dash);
}

}  // namespace

std::string DrawSignalSvg(const SignalPlotInput& input) {
  const LedReception reception = DecodeLedTimeline(input.timeline, input.before);
  const uint64_t symbolUs = SymbolUs(reception);
  uint64_t lastUs = 0;
  for (const IndicatorEvent& event : input.timeline) lastUs = event.timeUs;
  const uint64_t startOfTimeline = input.timeline.empty() ? 0 : input.timeline.front().timeUs;
  Scale scale;
  scale.pixelsPerUs = kSymbolWidth / static_cast<double>(symbolUs);
  scale.firstUs = startOfTimeline;
  // Room after the last change for the closing step's name.
  const uint64_t endUs = lastUs + 3 * symbolUs;
  const double width = scale.X(endUs) + kRight;

  const bool stopped = input.stopAtEvent >= 0 && static_cast<size_t>(input.stopAtEvent) <= input.timeline.size();
  const uint64_t stopUs = !stopped ? endUs
                          : static_cast<size_t>(input.stopAtEvent) < input.timeline.size()
                              ? input.timeline[static_cast<size_t>(input.stopAtEvent)].timeUs
                              : lastUs;

  std::string svg;
  Appendf(svg,
          "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%d\" viewBox=\"0 0 %.0f %d\" "
          "font-family=\"sans-serif\" font-size=\"12\">\n",
          width, kHeight, width, kHeight);
  svg += "<title>The keyboard-LED signal as the key device sees it</title>\n";
  if (!input.description.empty()) svg += "<desc>" + Escaped(input.description) + "</desc>\n";
  Appendf(svg, "<rect width=\"%.0f\" height=\"%d\" fill=\"white\"/>\n", width, kHeight);

  // The phases, as bands behind the lines.
  if (reception.cleared && reception.startSeen) {
    AppendBand(svg, scale, startOfTimeline, reception.startUs, "#ececec", "clearing", true);
  }
  if (reception.startSeen) AppendBand(svg, scale, reception.startUs, reception.startEndUs, "#fff1c1", "start");
  if (stopped) AppendBand(svg, scale, stopUs, endUs, "#fbe0dc", "clean-up");

  // The symbols of the signal as sent, each byte's value over its four, and
  // the bit pair of each.
  const std::vector<LedSymbol>& symbols = reception.symbols;
  for (size_t i = 0; i < symbols.size(); ++i) {
    if (symbols[i].timeUs >= stopUs) break;
    const double x = scale.X(symbols[i].timeUs);
    const bool byteStart = i % 4 == 0;
    AppendLine(svg, x, byteStart ? kByteY - 12 : kPairY - 10, kAxisY, byteStart ? "#9a9a9a" : "#dddddd", "");
    Appendf(svg, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\" font-size=\"10\">%d%d</text>\n",
            x + kSymbolWidth / 2, kPairY, symbols[i].caps ? 1 : 0, symbols[i].num ? 1 : 0);
    const size_t byte = i / 4;
    if (i % 4 == 3 && byte < reception.bytes.size()) {
      const double from = scale.X(symbols[i - 3].timeUs);
      Appendf(svg, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\" font-weight=\"bold\">0x%02x</text>\n",
              (from + x + kSymbolWidth) / 2, kByteY, static_cast<unsigned>(reception.bytes[byte]));
    }
  }
  if (reception.closingSeen && reception.closingUs < stopUs) {
    const double x = scale.X(reception.closingUs);
    AppendLine(svg, x, kPhaseY - 14, kAxisY, "#000000", " stroke-dasharray=\"4 3\"");
    Appendf(svg, "<text x=\"%.1f\" y=\"%d\">closing step</text>\n", x + 3, kPhaseY);
  }

  // The three lines.
  for (size_t row = 0; row < std::size(kRows); ++row) {
    const int top = kRowTop + static_cast<int>(row) * kRowPitch;
    Appendf(svg, "<text x=\"8\" y=\"%d\">%s</text>\n", top + 22, kRows[row].name);
    bool on = LevelOf(input.before, kRows[row].lock);
    Appendf(svg, "<polyline fill=\"none\" stroke=\"%s\" stroke-width=\"2\" points=\"%.1f,%d", kRows[row].colour, kLeft,
            top + (on ? kRowHigh : kRowLow));
    for (const IndicatorEvent& event : input.timeline) {
      if (event.kind != IndicatorEvent::Kind::kChange || event.lock != kRows[row].lock || event.on == on) continue;
      const double x = scale.X(event.timeUs);
      Appendf(svg, " %.1f,%d %.1f,%d", x, top + (on ? kRowHigh : kRowLow), x, top + (event.on ? kRowHigh : kRowLow));
      on = event.on;
    }
    Appendf(svg, " %.1f,%d\"/>\n", scale.X(endUs), top + (on ? kRowHigh : kRowLow));
  }

  // The time axis.
  Appendf(svg, "<line x1=\"%.1f\" y1=\"%d\" x2=\"%.1f\" y2=\"%d\" stroke=\"#000000\"/>\n", kLeft, kAxisY,
          scale.X(endUs), kAxisY);
  const uint64_t tickUs = TickUs(scale.pixelsPerUs);
  for (uint64_t tick = (scale.firstUs + tickUs - 1) / tickUs * tickUs; tick <= endUs; tick += tickUs) {
    const double x = scale.X(tick);
    AppendLine(svg, x, kAxisY, kAxisY + 5, "#000000", "");
    if (tickUs >= 1000000) {
      Appendf(svg, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%llu s</text>\n", x, kAxisY + 18,
              static_cast<unsigned long long>(tick / 1000000));
    } else {
      Appendf(svg, "<text x=\"%.1f\" y=\"%d\" text-anchor=\"middle\">%.1f s</text>\n", x, kAxisY + 18,
              static_cast<double>(tick) / 1e6);
    }
  }
  svg += "</svg>\n";
  return svg;
}

}  // namespace morvane
