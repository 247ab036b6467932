#pragma once
// The one way to a freshly started program: every floor's state as at program start.

// Resets the platform (giving up any display), the runtime, the recorder and the program's
// state; the next run starts on the headless face with the default options.
void FreshProgram();
