#pragma once
// Runs the bots of a home folder without windows: status lines and, on request, every plug-in
// event go to standard output; lines "PROFILE: text" on standard input are sent as chat.

#include "Bots.h"
#include "EventPrinter.h"

#include <QtCore/QObject>
#include <QtCore/QSocketNotifier>

#include <memory>
#include <vector>

class HeadlessRunner final : public QObject {
    Q_OBJECT

public:
    HeadlessRunner(bool colour, bool events);
    ~HeadlessRunner() override;

    // Developer switch for soak runs: the bots' tick count and the keep-alive timer run speed
    // times faster, so every wait of the bot rules passes in 1/speed of its time. Before Start.
    void SetClockSpeed(int speed);
    // Loads the profiles and connects the named ones (all when none are named).
    bool Start(const QString& home, const QStringList& profiles);
    // The orderly shutdown: every bot disconnected, its plug-in released, its cache emptied.
    void Shutdown();
    // Installs handlers so SIGINT and SIGTERM run Shutdown and end the event loop.
    static bool InstallSignalHandlers(HeadlessRunner* runner);

private:
    // Prints one line, in the given terminal colour when there is one.
    void printLine(const QString& line, const QString& colour = {});
    // Writes the lines printed so far, whole, in their order.
    void flushOutput();
    void printStatus(qint16 index, qint32 color, const QString& text);
    void connectProfile(clsBot& bot);
    void readInput();
    void handleInputLine(const QByteArray& line);

    Bots m_bots;
    bool m_colour;
    bool m_events;
    std::vector<std::unique_ptr<EventPrinter>> m_printers;
    std::unique_ptr<QSocketNotifier> m_input;
    QByteArray m_pendingInput;
    QByteArray m_output;
};
