#pragma once
// The system's request to end (SIGTERM, SIGINT, SIGHUP) closes the window as its close
// button does, so the shutdown sequence runs, and ends the program even while a box is up.

class QWidget;

namespace TerminationRequest {

// False when the handlers cannot be installed.
bool CloseOnTermination(QWidget* window);

} // namespace TerminationRequest
