#pragma once
// Runs the bots of a home folder without windows: status lines and, on request, every plug-in
// event go to standard output; lines "PROFILE: text" on standard input are sent as chat.
// Profiles/ is followed: a profile of the selection that appears starts, one that is mended
// starts, and one whose file goes is disconnected.

#include "Bots.h"
#include "EventPrinter.h"
#include "NotStarted.h"
#include "ShardFilter.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSocketNotifier>

#include <map>
#include <memory>
#include <optional>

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
        // Service mode (the status server is on): the runner never ends for lack of a profile
        // that can start, since the status page says why and a mended profile starts.
        bool service = false;
    };

    explicit HeadlessRunner(Options options);
    ~HeadlessRunner() override;

    // Loads the profiles and connects the named ones (all when none are named); the others
    // are left alone. Says what it did to the home folder and what stands in the way. False
    // when the run ends here: outside service mode, also when no profile can start.
    bool start(const QString& home, const QStringList& profiles);
    // The profiles this runner is to run (named, or all, and of its shard), started or not.
    const QList<clsBot*>& selection() const { return m_selection; }
    // Why a profile of the selection does not run; nothing once it started.
    std::optional<NotStarted> notStarted(const clsBot* bot) const;
    // The orderly shutdown: every bot this runner claimed disconnected, its plug-in released,
    // its cache emptied.
    void shutdown();
    // Installs handlers so SIGINT and SIGTERM run shutdown and end the event loop.
    static bool installSignalHandlers(HeadlessRunner* runner);
    // The warning for a file of secrets that other users may read, naming what it holds;
    // empty when only its owner may.
    static QString ReadableWarning(const QString& file, const QString& holds);

signals:
    // A profile joined the selection, or left it as its file went (it is deleted soon after).
    void selected(clsBot* bot);
    void unselected(clsBot* bot);
    // The profile started, or cannot start for another reason than before.
    void startChanged(clsBot* bot);

private:
    // Prints one line, control characters made visible. A status colour shows as the
    // terminal's colour, or as a "[colour]" tag when the output is no terminal.
    void printLine(const QString& line, std::optional<qint32> color = std::nullopt);
    // Writes the lines printed so far, whole, in their order.
    void flushOutput();
    // A message of the runner itself, on standard error after the lines printed so far.
    void printNote(const QString& text);
    void printNotes(const QStringList& lines);
    void printStatus(qint16 index, qint32 color, const QString& text);
    void printSocketError(clsBot& bot, qint16 number, const QString& description);
    // Whether the profile belongs to this run: named (or none named) and of its shard.
    bool wanted(const QString& profile) const;
    // The first pass over the profiles found at start; false when the run ends here.
    bool startSelection();
    bool checkNamedProfiles(const QString& folder);
    void select(clsBot& bot);
    // Each step of starting a profile; false, with the reason noted, when it cannot go on.
    bool claimProfile(clsBot& bot);
    bool attachInterface(clsBot& bot);
    // Runs the connect-time checks and connects.
    bool connectProfile(clsBot& bot);
    bool startProfile(clsBot& bot);
    void warnIfReadableByOthers(const clsBot& bot);
    // Says once why a profile cannot be read, or every required key it lacks; that reason.
    std::optional<NotStarted> explainProfile(clsBot& bot);
    void setNotStarted(clsBot& bot, std::optional<NotStarted> reason);
    void followProfiles();
    void profileAdded(clsBot* bot);
    void profileRemoved(clsBot* bot);
    void profileChanged(clsBot* bot);
    void readInput();
    void handleInputLine(const QByteArray& line);

    const Options m_options;
    QStringList m_named;
    // Declared before the bots that hold them, so the bots go first.
    std::map<const clsBot*, std::unique_ptr<EventPrinter>> m_printers;
    Bots m_bots;
    // The profiles this run is to run; the runner touches no other.
    QList<clsBot*> m_selection;
    QHash<const clsBot*, NotStarted> m_notStarted;
    std::unique_ptr<QSocketNotifier> m_input;
    QByteArray m_pendingInput;
    // Inside a line too long to read, until its line break.
    bool m_skippingLine = false;
    QByteArray m_output;
};
