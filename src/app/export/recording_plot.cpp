// The picture of a whole recording: a white page, the grid of both axes with their labels,
// the frame, the trace over it, the overload marks and the title, drawn in that order, so
// that the trace lies over the grid and the marks over the trace.
#include "app/export/recording_plot.h"

#include "app/export/export_data.h"
#include "platform/cp437.h"
#include "platform/machine.h"
#include "runtime/wall_time.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The font the package depends on (fonts-dejavu-core); fontconfig finds it by its name.
constexpr const char* kFont = "DejaVu Sans";

struct Colour {
    double r, g, b;
};
// clang-format off
constexpr Colour kPaper    = {1, 1, 1};
constexpr Colour kInk      = {0, 0, 0};        // frame, labels, title
constexpr Colour kGrid     = {0.85, 0.85, 0.85};
constexpr Colour kTrace    = {0, 0.35, 0.75};
constexpr Colour kOverload = {0.85, 0, 0};
// clang-format on

// The steps a time axis may take, in seconds: one that gives a handful of labels is chosen.
constexpr std::array<int64_t, 19> kTimeSteps = {1,     2,     5,     10,    15,    30,   60,
                                                120,   300,   600,   900,   1800,  3600, 7200,
                                                10800, 21600, 43200, 86400, 172800};

struct Surface {
    cairo_surface_t* surface;
    cairo_t* cr;
    explicit Surface(int width, int height)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
          cr(cairo_create(surface)) {}
    ~Surface() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;
};

void SetColour(cairo_t* cr, Colour c) {
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
}

double Scale(int width, int height) {
    return std::max(0.25, std::min(double(width), 2.0 * height) / kDefaultPlotWidth);
}

// A step of 1, 2 or 5 times a power of ten, about span / parts.
double NiceStep(double span, int parts) {
    const double rough = span / std::max(parts, 1);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (double m : {1.0, 2.0, 5.0})
        if (m * power >= rough) return m * power;
    return 10 * power;
}

// The value axis: from its lowest tick to its highest, every step.
struct ValueAxis {
    double low, high, step;
    int decimals;
};

ValueAxis ValueAxisFor(const std::vector<double>& readings, int parts) {
    double low = INFINITY, high = -INFINITY;
    for (double r : readings)
        if (std::isfinite(r)) low = std::min(low, r), high = std::max(high, r);
    if (!(low <= high)) low = -1, high = 1; // nothing to show but overloads
    if (low == high) {
        const double margin = low == 0 ? 1 : std::fabs(low) / 10;
        low -= margin, high += margin;
    }
    const double step = NiceStep(high - low, parts);
    // A reading on a tick, up to the rounding of a single, takes that tick as the axis's end.
    const double slack = 1e-6 * std::max({std::fabs(low), std::fabs(high), step});
    ValueAxis axis{std::floor((low + slack) / step) * step, std::ceil((high - slack) / step) * step,
                   step, 0};
    axis.decimals = std::max(0, int(-std::floor(std::log10(step) + 1e-9)));
    return axis;
}

// The time axis: ticks every step seconds, and where the first lies after the first sample.
struct TimeAxis {
    int64_t spanMillis; // the last sample's, at least 1
    int64_t stepSeconds;
    int64_t firstTickMillis; // from the first sample
};

TimeAxis TimeAxisFor(int64_t spanMillis, int parts, const SampleTimes& times) {
    TimeAxis axis{std::max<int64_t>(spanMillis, 1), kTimeSteps.back(), 0};
    for (int64_t step : kTimeSteps)
        if (axis.spanMillis / 1000.0 / step <= parts) {
            axis.stepSeconds = step;
            break;
        }
    if (TimesKnown(times)) {
        // Clock-time ticks fall on whole steps of the local time of day.
        const int64_t start = SampleUtcMillis(times, 1);
        const int64_t local = start + 1000LL * platform::LocalDateTimeAt(start).offsetSeconds;
        const int64_t stepMillis = axis.stepSeconds * 1000;
        const int64_t intoStep = ((local % stepMillis) + stepMillis) % stepMillis;
        axis.firstTickMillis = intoStep == 0 ? 0 : stepMillis - intoStep;
    }
    return axis;
}

// Elapsed times read as h:mm:ss on an axis that reaches an hour, else as m:ss.
bool InHours(const TimeAxis& axis) {
    return axis.spanMillis >= 3600 * 1000 || axis.stepSeconds >= 3600;
}

std::string ElapsedText(int64_t millis, bool hours) {
    const long long seconds = millis / 1000;
    char text[32];
    if (hours)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", seconds / 3600, seconds / 60 % 60,
                      seconds % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", seconds / 60, seconds % 60);
    return text;
}

std::string TickText(int64_t elapsedMillis, const TimeAxis& axis, const SampleTimes& times) {
    if (!TimesKnown(times)) return ElapsedText(elapsedMillis, InHours(axis));
    const std::string clock = LocalClockText(SampleUtcMillis(times, 1) + elapsedMillis);
    return axis.stepSeconds % 60 == 0 ? clock.substr(0, 5) : clock;
}

std::string OffsetText(int offsetSeconds) {
    const int minutes = std::abs(offsetSeconds) / 60;
    char text[16];
    std::snprintf(text, sizeof text, "UTC%c%02d:%02d", offsetSeconds < 0 ? '-' : '+', minutes / 60,
                  minutes % 60);
    return text;
}

enum class Align { kLeft, kCentre, kRight };

// Text with its baseline's reference point at x, y: left, centred or right of x.
void DrawText(cairo_t* cr, const std::string& text, double x, double y, Align align) {
    cairo_text_extents_t extents;
    cairo_text_extents(cr, text.c_str(), &extents);
    const double width = extents.x_advance;
    cairo_move_to(cr,
                  align == Align::kLeft     ? x
                  : align == Align::kCentre ? x - width / 2
                                            : x - width,
                  y);
    cairo_show_text(cr, text.c_str());
}

struct Geometry {
    PlotFrame frame;
    double s; // the scale of everything but the frame's place: lines, fonts, gaps
};

double XOf(const Geometry& g, int64_t millis, int64_t spanMillis) {
    return g.frame.left + double(millis) / double(spanMillis) * (g.frame.right - g.frame.left);
}

double YOf(const Geometry& g, double reading, const ValueAxis& axis) {
    return g.frame.bottom -
           (reading - axis.low) / (axis.high - axis.low) * (g.frame.bottom - g.frame.top);
}

void DrawValueAxis(cairo_t* cr, const Geometry& g, const ValueAxis& axis, const std::string& unit) {
    const int ticks = int(std::lround((axis.high - axis.low) / axis.step));
    for (int i = 0; i <= ticks; ++i) {
        const double value = axis.low + i * axis.step;
        const double y = std::round(YOf(g, value, axis)) + 0.5;
        SetColour(cr, kGrid);
        cairo_move_to(cr, g.frame.left, y);
        cairo_line_to(cr, g.frame.right, y);
        cairo_stroke(cr);
        char text[64];
        std::snprintf(text, sizeof text, "%.*f", axis.decimals,
                      std::fabs(value) < axis.step / 2 ? 0.0 : value);
        SetColour(cr, kInk);
        DrawText(cr, text, g.frame.left - 8 * g.s, y + 5 * g.s, Align::kRight);
    }
    DrawText(cr, unit, g.frame.left - 8 * g.s, g.frame.top - 14 * g.s, Align::kRight);
}

void DrawTimeAxis(cairo_t* cr, const Geometry& g, const TimeAxis& axis, const SampleTimes& times) {
    const int64_t stepMillis = axis.stepSeconds * 1000;
    for (int64_t t = axis.firstTickMillis; t <= axis.spanMillis; t += stepMillis) {
        const double x = std::round(XOf(g, t, axis.spanMillis)) + 0.5;
        SetColour(cr, kGrid);
        cairo_move_to(cr, x, g.frame.top);
        cairo_line_to(cr, x, g.frame.bottom);
        cairo_stroke(cr);
        SetColour(cr, kInk);
        DrawText(cr, TickText(t, axis, times), x, g.frame.bottom + 22 * g.s, Align::kCentre);
    }
    std::string caption = InHours(axis) ? "elapsed time (h:mm:ss)" : "elapsed time (m:ss)";
    if (TimesKnown(times)) {
        const int64_t start = SampleUtcMillis(times, 1);
        caption = "local time, " + LocalDateText(start) + " (" +
                  OffsetText(platform::LocalDateTimeAt(start).offsetSeconds) + ")";
    }
    DrawText(cr, caption, (g.frame.left + g.frame.right) / 2.0, g.frame.bottom + 52 * g.s,
             Align::kCentre);
}

// The trace, broken at every overload and at every reading that is no number.
void DrawTrace(cairo_t* cr, const Geometry& g, const std::vector<double>& readings,
               const std::vector<int64_t>& elapsed, const TimeAxis& time, const ValueAxis& value) {
    SetColour(cr, kTrace);
    cairo_set_line_width(cr, std::max(1.0, 1.5 * g.s));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    bool drawing = false;
    for (size_t i = 0; i < readings.size(); ++i) {
        if (!std::isfinite(readings[i])) {
            drawing = false;
            continue;
        }
        const double x = XOf(g, elapsed[i], time.spanMillis), y = YOf(g, readings[i], value);
        if (drawing) {
            cairo_line_to(cr, x, y);
        } else {
            cairo_move_to(cr, x, y);
            cairo_line_to(cr, x, y); // a lone reading shows as a dot
            drawing = true;
        }
    }
    cairo_stroke(cr);
}

// A red triangle hanging from the frame's top line above every overload.
void DrawOverloads(cairo_t* cr, const Geometry& g, const std::vector<double>& readings,
                   const std::vector<int64_t>& elapsed, const TimeAxis& time) {
    SetColour(cr, kOverload);
    const double half = 7 * g.s, depth = 14 * g.s;
    for (size_t i = 0; i < readings.size(); ++i) {
        if (!std::isinf(readings[i]) || readings[i] < 0) continue;
        const double x = XOf(g, elapsed[i], time.spanMillis);
        cairo_move_to(cr, x - half, g.frame.top);
        cairo_line_to(cr, x + half, g.frame.top);
        cairo_line_to(cr, x, g.frame.top + depth);
        cairo_close_path(cr);
        cairo_fill(cr);
    }
}

} // namespace

PlotFrame PlotFrameFor(int width, int height) {
    const double s = Scale(width, height);
    return {int(std::lround(110 * s)), int(std::lround(60 * s)), width - int(std::lround(40 * s)),
            height - int(std::lround(80 * s))};
}

bool WriteRecordingPlot(const std::string& path, int width, int height, const Recording& recording,
                        const SampleBuffer& samples, int count, const SampleTimes& times,
                        std::string& why) {
    const Geometry g{PlotFrameFor(width, height), Scale(width, height)};
    // Overloads as +infinity; a damaged file's readings that are no number as NaN.
    std::vector<double> readings;
    readings.reserve(size_t(count));
    for (int n = 1; n <= count; ++n) {
        const float sample = samples[size_t(n)];
        const double r = ReadingOf(sample, recording.unitFactor);
        readings.push_back(IsOverload(sample) ? INFINITY : std::isfinite(r) ? r : NAN);
    }
    const std::vector<int64_t> elapsed = ElapsedMillis(recording, times, count);
    const ValueAxis value =
        ValueAxisFor(readings, std::max(2, (g.frame.bottom - g.frame.top) / int(60 * g.s)));
    const TimeAxis time =
        TimeAxisFor(elapsed.empty() ? 0 : elapsed.back(),
                    std::max(2, (g.frame.right - g.frame.left) / int(150 * g.s)), times);

    Surface page(width, height);
    cairo_t* cr = page.cr;
    SetColour(cr, kPaper);
    cairo_paint(cr);
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 15 * g.s);
    cairo_set_line_width(cr, 1);
    DrawValueAxis(cr, g, value, platform::Cp437ToUtf8(recording.unitText));
    DrawTimeAxis(cr, g, time, times);
    SetColour(cr, kInk);
    cairo_rectangle(cr, g.frame.left + 0.5, g.frame.top + 0.5, g.frame.right - g.frame.left,
                    g.frame.bottom - g.frame.top);
    cairo_stroke(cr);
    DrawTrace(cr, g, readings, elapsed, time, value);
    DrawOverloads(cr, g, readings, elapsed, time);
    SetColour(cr, kInk);
    cairo_select_font_face(cr, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 20 * g.s);
    DrawText(cr, platform::Cp437ToUtf8(recording.description), width / 2.0, 38 * g.s,
             Align::kCentre);

    cairo_surface_flush(page.surface);
    const cairo_status_t status = cairo_surface_write_to_png(page.surface, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        why = cairo_status_to_string(status);
        return false;
    }
    return true;
}

void ReleasePlotCaches() {
    cairo_debug_reset_static_data();
    FcFini();
}
