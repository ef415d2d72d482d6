#pragma once
// The system's request to end (SIGTERM, SIGINT, SIGHUP) closes the window as its close
// button does, so the shutdown sequence runs.

class QWidget;

namespace TerminationRequest {

// False when the handlers cannot be installed.
bool CloseOnTermination(QWidget* window);

} // namespace TerminationRequest
