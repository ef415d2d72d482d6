#include "TerminationRequest.h"

#include "SignalWatcher.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QWidget>

#include <csignal>

namespace TerminationRequest {

bool CloseOnTermination(QWidget* window)
{
    auto* watcher = new SignalWatcher(window);
    QObject::connect(watcher, &SignalWatcher::requested, window, [window] {
        window->close();
        // A box's own event loop would keep the program alive after the window: every loop ends.
        QCoreApplication::exit(0);
    });
    return watcher->watch({SIGTERM, SIGINT, SIGHUP});
}

} // namespace TerminationRequest
