#pragma once
// Turns the system's termination requests (SIGTERM, SIGINT, ...) into a Qt signal on the event
// loop's thread, so a program ends through its orderly shutdown instead of inside a handler.

#include <QtCore/QObject>

#include <initializer_list>

class QSocketNotifier;

class SignalWatcher final : public QObject {
    Q_OBJECT

public:
    explicit SignalWatcher(QObject* parent = nullptr);

    // Starts watching these signals; false when the handlers cannot be installed.
    [[nodiscard]] bool watch(std::initializer_list<int> signalNumbers);

signals:
    // The first request only: the shutdown it starts is already under way when more arrive.
    void requested(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};
