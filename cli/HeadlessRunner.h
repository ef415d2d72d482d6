#pragma once
// Runs the bots of a home folder without windows: status lines and, on request, every plug-in
// event go to standard output; lines "PROFILE: text" on standard input are sent as chat.

#include "Bots.h"
#include "EventPrinter.h"
#include "ShardFilter.h"

#include <QtCore/QObject>
#include <QtCore/QSocketNotifier>

#include <memory>
#include <optional>
#include <vector>

class HeadlessRunner final : public QObject {
    Q_OBJECT

public:
    struct Options {
        // Status lines in the terminal's colours.
        bool colour = false;
        // Every plug-in event is printed.
        bool events = false;
        // The plug-in of Interfaces/ that each bot run gets instead (empty for none).
        QString interfaceName;
        // Developer switch for soak runs: the bots' tick count and the keep-alive timer run this
        // many times faster, so every wait of the bot rules passes in 1/speed of its time.
        int clockSpeed = 1;
        // The profiles of this runner's shard only.
        ShardFilter shard;
    };

    explicit HeadlessRunner(Options options);
    ~HeadlessRunner() override;

    // Loads the profiles and connects the named ones (all when none are named); the others
    // are left alone. Says what it did to the home folder and what stands in the way.
    bool start(const QString& home, const QStringList& profiles);
    // The bots this run connects, once started.
    const QList<clsBot*>& run() const { return m_run; }
    // The orderly shutdown: every bot run disconnected, its plug-in released, its cache emptied.
    void shutdown();
    // Installs handlers so SIGINT and SIGTERM run shutdown and end the event loop.
    static bool installSignalHandlers(HeadlessRunner* runner);

private:
    // Prints one line, control characters made visible. A status colour shows as the
    // terminal's colour, or as a "[colour]" tag when the output is no terminal.
    void printLine(const QString& line, std::optional<qint32> color = std::nullopt);
    // Writes the lines printed so far, whole, in their order.
    void flushOutput();
    // A message of the runner itself, on standard error after the lines printed so far.
    void printNote(const QString& text);
    void printStatus(qint16 index, qint32 color, const QString& text);
    void printSocketError(clsBot& bot, qint16 number, const QString& description);
    bool selectProfiles(const QString& home, const QStringList& profiles);
    // Whether this process runs the profile: in its shard, and owned by no other process.
    bool takeProfile(const clsBot& bot, bool named);
    void warnIfReadableByOthers(const clsBot& bot);
    // Gives the bot its printer or plug-in; false when the plug-in asked for cannot be attached.
    bool attachInterface(clsBot& bot);
    // Runs the connect-time checks and connects; false when the profile cannot start.
    bool connectProfile(clsBot& bot);
    // Says once why a profile cannot be read, or every required key it lacks; false when it
    // cannot be read, which is all there is to say about it.
    bool explainProfile(clsBot& bot);
    void readInput();
    void handleInputLine(const QByteArray& line);

    const Options m_options;
    // Declared before the bots that hold them, so the bots go first.
    std::vector<std::unique_ptr<EventPrinter>> m_printers;
    Bots m_bots;
    // The bots this run connects; the runner touches no other.
    QList<clsBot*> m_run;
    std::unique_ptr<QSocketNotifier> m_input;
    QByteArray m_pendingInput;
    // Inside a line too long to read, until its line break.
    bool m_skippingLine = false;
    QByteArray m_output;
};
