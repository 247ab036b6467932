// Temporary stand-in so the program links until the viewer lands; it shows nothing.
#include "scope/viewer.h"

void RunViewer(const std::string&, const SampleBuffer&, float, double, int16_t, const std::string&,
               int16_t) {}
