#pragma once
// Snapshots of the surface as palette-exact PNGs.
#include <string>

namespace platform {

// Writes the surface (without the pointer) as a palette-exact PNG. Returns false on failure.
bool WriteSnapshotPng(const std::string& path);

} // namespace platform
