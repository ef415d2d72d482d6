#include "SignalWatcher.h"

#include <QtCore/QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// One pair for the process: a signal handler can reach nothing but a plain descriptor.
int wakePair[2] = {-1, -1};

// Only async-signal-safe work here: the event loop does the rest.
void onSignal(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const auto n = ::write(wakePair[1], &byte, 1);
}

} // namespace

SignalWatcher::SignalWatcher(QObject* parent) : QObject(parent) {}

bool SignalWatcher::watch(std::initializer_list<int> signalNumbers)
{
    if (wakePair[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, wakePair) != 0)
        return false;
    if (!m_notifier) {
        m_notifier = new QSocketNotifier(wakePair[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, [this] {
            unsigned char byte = 0;
            if (::read(wakePair[0], &byte, 1) != 1)
                return;
            m_notifier->setEnabled(false);
            emit requested(byte);
        });
    }
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : signalNumbers) {
        if (sigaction(signalNumber, &action, nullptr) != 0)
            return false;
    }
    return true;
}
