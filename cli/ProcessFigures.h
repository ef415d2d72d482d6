#pragma once
// The runner's own resource use, as the metrics report it.

#include <QtCore/QtGlobal>

namespace ProcessFigures {

// Resident memory in bytes; -1 when /proc cannot be read.
qint64 ResidentBytes();
// User plus system CPU time so far, in seconds.
double CpuSeconds();
// Open file descriptors; -1 when /proc cannot be read.
qint64 OpenDescriptors();
// The soft limit on open file descriptors.
qint64 DescriptorLimit();

} // namespace ProcessFigures
