#include "TerminationRequest.h"

#include "SignalWatcher.h"

#include <QtWidgets/QWidget>

#include <csignal>

namespace TerminationRequest {

bool CloseOnTermination(QWidget* window)
{
    auto* watcher = new SignalWatcher(window);
    QObject::connect(watcher, &SignalWatcher::requested, window, &QWidget::close);
    return watcher->watch({SIGTERM, SIGINT, SIGHUP});
}

} // namespace TerminationRequest
