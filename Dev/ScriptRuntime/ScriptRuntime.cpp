/*
 * Runs one bot's script inside its own engine and turns whatever goes wrong into a one-line report
 * for the host. Script code enters by three routes, Load for the top level, Call for handlers and
 * timers, and eventFilter for promise jobs, and all three pass through Guarded, which sorts the
 * outcome into an Ending. Load has to come first, because the reports of the other two rely on the
 * file name and source it stores. Once Halt sets m_stopped it is not cleared again, and Call and
 * eventFilter then turn work away.
 */
#include "ScriptRuntime.h"

#include "EngineInternals.h"
#include "ScriptHost.h"
#include "ScriptPrelude.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopedValueRollback>
#include <QtCore/QTimerEvent>
#include <QtQml/QJSEngine>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Frames of prelude code carry this name, so ScriptFrame passes over them and finds the script's
// own line.
const QString PreludeName = QStringLiteral("prelude");
// A thrown value's text in a report; a script may throw a whole file.
constexpr qsizetype ShownText = 400;
constexpr std::size_t MB = 1024 * 1024;

// A text of 400 characters stays whole; one of 401 becomes its first 399 and an ellipsis, 400
// again.
QString Shortened(const QString& text)
{
    return text.size() <= ShownText ? text : text.left(ShownText - 1) + QChar(0x2026);
}

QString Megabytes(std::size_t bytes)
{
    return QStringLiteral("%1 MB").arg(double(bytes) / MB, 0, 'g', 3);
}

} // namespace

// The prelude evaluates to a function, which is called with this object, the global object and the
// bounds, and hands back invoke, describe and the globals. This must be done before any script
// code is loaded.
ScriptRuntime::ScriptRuntime(ScriptHost& host, const ScriptLimits& limits)
    : m_host(host)
    , m_limits(limits)
    , m_watchdog(ScriptWatchdog::Shared())
    , m_engine(std::make_unique<QJSEngine>())
{
    m_global = m_engine->globalObject();
    // Without this the engine could take the parentless object given to newQObject as its own and
    // delete it during garbage collection.
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    QJSValue bounds = m_engine->newObject();
    bounds.setProperty(QStringLiteral("heapBytes"), double(m_limits.heapBytes));
    bounds.setProperty(QStringLiteral("heapText"), Megabytes(m_limits.heapBytes) + QStringLiteral(" (HeapLimit)"));
    const QJSValue made = m_engine->evaluate(QString::fromUtf8(ScriptPrelude), PreludeName).call({m_engine->newQObject(this), m_global, bounds});
    Q_ASSERT_X(made.isObject(), "ScriptRuntime", qPrintable(made.toString()));
    // Both stay here as C++ handles and are not among the names copied to the global object below.
    m_invoke = made.property(QStringLiteral("invoke"));
    m_describe = made.property(QStringLiteral("describe"));
    const QJSValue globals = made.property(QStringLiteral("globals"));
    for (const char* name : {"bot", "log", "setTimeout", "setInterval", "clearTimeout", "clearInterval"})
        m_global.setProperty(QLatin1String(name), globals.property(QLatin1String(name)));
    // From here on a promise job meets eventFilter before the queue handles it.
    m_jobs = EngineInternals::JobQueue(*m_engine);
    m_jobs->installEventFilter(this);
}

ScriptRuntime::~ScriptRuntime()
{
    // The shared watchdog was given this raw pointer. The destructor's body runs before the
    // members go, so the engine still exists here.
    m_watchdog->Forget(m_engine.get());
}

// Writes *problem only when it returns Stopped, and calls place only then, so place may be slow.
// run must return normally: an exception passing through would leave m_depth raised, and later
// runs would no longer count as outermost.
ScriptRuntime::Ending ScriptRuntime::Guarded(const std::function<void()>& run, const QString& what,
                                             const std::function<QString()>& place, QString* problem)
{
    const bool outermost = m_depth++ == 0;
    // With heapBytes at 64 MB the watchdog gets 256 MB as its ceiling. The 64 MB are checked after
    // the run, so a call may pass them for a while with garbage.
    if (outermost)
        m_watchdog->Arm(m_engine.get(), m_limits.time, 4 * m_limits.heapBytes);
    run();
    const ScriptWatchdog::Stop stop = outermost ? m_watchdog->Disarm(m_engine.get()) : ScriptWatchdog::Stop::None;
    --m_depth;
    if (stop != ScriptWatchdog::Stop::None) {
        // The flag stays set until it is cleared, and the engine would refuse later calls. After a
        // time stop the script lives on and its next handler runs; only the memory stops go on to
        // Halt.
        m_engine->setInterrupted(false);
        if (stop == ScriptWatchdog::Stop::Time) {
            *problem = QStringLiteral("%1: %2 ran longer than %3 ms and was stopped").arg(place(), what).arg(m_limits.time.count());
            return Ending::Stopped;
        }
        *problem = QStringLiteral("%1: %2 took more than %3 of memory; the script is stopped until its file changes")
                       .arg(place(), what, Megabytes(4 * m_limits.heapBytes));
        Halt();
        return Ending::Stopped;
    }
    // Inside an interrupted call every level fails; the outermost reports it once.
    if (m_engine->isInterrupted())
        return Ending::Interrupted;
    // What counts here is all that the script has kept over its life, so the report names the file
    // and not the call that happened to end.
    if (outermost && !WithinHeap()) {
        *problem = QStringLiteral("%1: the script holds more than %2 (HeapLimit); it is stopped until its file changes")
                       .arg(m_fileName, Megabytes(m_limits.heapBytes));
        Halt();
        return Ending::Stopped;
    }
    return Ending::Returned;
}

// On success *error is left as it was. Both members are set before the run, since reports made
// during it already read them.
bool ScriptRuntime::Load(const QString& source, const QString& fileName, QString* error)
{
    m_source = source;
    m_fileName = fileName;
    QJSValue description;
    QString fallback = fileName;
    const Ending ending = Guarded(
        [&] {
            QStringList stack;
            const QJSValue result = m_engine->evaluate(source, fileName, 1, &stack);
            // A thrown value that is no Error shows only through the stack trace it left; its
            // text is made here, while the limit still holds.
            if (result.isError() || !stack.isEmpty()) {
                description = m_describe.call({result});
                if (!stack.isEmpty())
                    fallback = ScriptFrame(stack.join(QLatin1Char('\n')));
            }
        },
        QStringLiteral("its top level"), [&] { return fileName; }, error);
    // Guarded has already put the reason in *error.
    if (ending == Ending::Stopped)
        return false;
    if (description.isUndefined())
        return true;
    *error = Describe(description, fallback.isEmpty() ? fileName : fallback);
    return false;
}

void ScriptRuntime::Call(const QJSValue& target, const QJSValueList& args, const QString& what, const QString& site)
{
    if (m_stopped)
        return;
    // The target goes in front: OnUserLeave with a name and flags becomes invoke("OnUserLeave",
    // name, flags).
    QJSValueList guarded;
    guarded.reserve(args.size() + 1);
    guarded.append(target);
    guarded.append(args);
    // Left as a function because HandlerSite searches the whole source, which is worth doing only
    // for a report.
    const auto place = [&] { return site.isEmpty() ? HandlerSite(what) : site; };
    QJSValue result;
    QString problem;
    switch (Guarded([&] { result = m_invoke.call(guarded); }, what, place, &problem)) {
    case Ending::Stopped:
        m_host.Report(problem);
        return;
    case Ending::Interrupted:
        return;
    case Ending::Returned:
        break;
    }
    // The prelude hands back what it made of a thrown value, as plain values.
    if (result.isArray())
        m_host.Report(Describe(result, place()));
}

// The stack given here only supplies the fallback; when the reason is an Error with a frame in the
// script, Describe prefers that frame.
void ScriptRuntime::rejected(const QJSValue& description, const QString& stack)
{
    const QString site = ScriptFrame(stack);
    m_host.Report(Describe(description, site.isEmpty() ? m_fileName : site, true));
}

bool ScriptRuntime::interrupted() const { return m_engine->isInterrupted(); }

bool ScriptRuntime::eventFilter(QObject* watched, QEvent* event)
{
    // The job itself reaches the queue from inside this filter, and passes.
    if (watched != m_jobs || m_inJob || event->type() < QEvent::User)
        return QObject::eventFilter(watched, event);
    // A stopped script runs nothing more.
    if (m_stopped)
        return true;
    // While this is set, the event sent below passes the test at the top instead of being guarded
    // again; it is restored on return, ready for the next job.
    const QScopedValueRollback inJob(m_inJob, true);
    QString problem;
    const Ending ending = Guarded([&] { QCoreApplication::sendEvent(watched, event); }, QStringLiteral("a promise job"),
                                  [this] { return m_fileName; }, &problem);
    if (ending == Ending::Stopped)
        m_host.Report(problem);
    // The job has been delivered already, so the event must not go on to the queue a second time.
    return true;
}

// The collection is costly, so it is made only when the first measure is over the limit, and the
// second measure decides.
bool ScriptRuntime::WithinHeap()
{
    if (EngineInternals::HeapBytes(*m_engine) <= m_limits.heapBytes)
        return true;
    // Garbage does not count against the script.
    m_engine->collectGarbage();
    return EngineInternals::HeapBytes(*m_engine) <= m_limits.heapBytes;
}

void ScriptRuntime::Halt()
{
    if (m_stopped)
        return;
    m_stopped = true;
    for (auto it = m_timers.cbegin(); it != m_timers.cend(); ++it)
        killTimer(it.key());
    m_timers.clear();
    // Emitted at most once, and from inside Guarded, whose callers still use this object
    // afterwards. A receiver that deletes the runtime must therefore do so later, through a queued
    // connection.
    emit stopped();
}

QString ScriptRuntime::ScriptFrame(const QString& stack) const
{
    // Frames read "function@file:NAME:LINE".
    for (const QString& frame : stack.split(QLatin1Char('\n'))) {
        // The last colon is the one before the line number: "tick@file:Scripts/default.js:12"
        // gives "Scripts/default.js:12".
        const qsizetype colon = frame.lastIndexOf(QLatin1Char(':'));
        if (colon > 0 && frame.left(colon).endsWith(m_fileName))
            return m_fileName + frame.mid(colon);
    }
    return QString();
}

// The place comes from the first source that has one: a script frame in the Error's stack, the
// Error's own line, then the fallback. A thrown string "no" with fallback "Scripts/default.js:7"
// reads "Scripts/default.js:7: uncaught no".
QString ScriptRuntime::Describe(const QJSValue& description, const QString& fallback, bool rejection) const
{
    // [error?, stack, line, file, text]: plain values, read without running script code.
    const bool error = description.property(0).toBool();
    QString text = Shortened(description.property(4).toString());
    if (rejection)
        text = QStringLiteral("unhandled rejection: ") + text;
    else if (!error)
        text = QStringLiteral("uncaught ") + text;
    QString place = error ? ScriptFrame(description.property(1).toString()) : QString();
    const int line = description.property(2).toInt();
    // The file is compared too, as a line number from the prelude would point to an unrelated line
    // of the script.
    if (error && place.isEmpty() && line > 0 && description.property(3).toString().endsWith(m_fileName))
        place = m_fileName + QLatin1Char(':') + QString::number(line);
    return QStringLiteral("%1: %2").arg(place.isEmpty() ? fallback : place, text);
}

QString ScriptRuntime::HandlerSite(const QString& handler) const
{
    // A text search, not a parse, so the first match counts. It finds "function OnUserTalk" and
    // "OnUserTalk = ...", while [^=] keeps out the comparison "OnUserTalk == x".
    const QRegularExpression definition(QStringLiteral("\\bfunction\\s+%1\\b|\\b%1\\s*=[^=]").arg(QRegularExpression::escape(handler)));
    const QRegularExpressionMatch match = definition.match(m_source);
    if (!match.hasMatch())
        return m_fileName;
    return m_fileName + QLatin1Char(':') + QString::number(m_source.left(match.capturedStart()).count(QLatin1Char('\n')) + 1);
}

bool ScriptRuntime::send(const QString& text) { return m_host.Send(text); }

QVariantMap ScriptRuntime::info() { return m_host.Info(); }

QVariantList ScriptRuntime::users() const { return m_host.Users(); }

QString ScriptRuntime::profile() const { return m_host.Profile(); }

QString ScriptRuntime::setting(const QString& key) { return m_host.Setting(key); }

void ScriptRuntime::setSetting(const QString& key, const QString& value)
{
    // A script that could write its own bounds would lift them at its next load.
    if (ScriptLimits::IsLimit(key)) {
        // throwError only leaves the exception pending; the script meets it when this method
        // returns, so the setting must not be written on the way out.
        m_engine->throwError(QJSValue::TypeError, QStringLiteral("%1 bounds the script and cannot be set by it").arg(key.trimmed()));
        return;
    }
    m_host.SetSetting(key, value);
}

void ScriptRuntime::connectBot() { m_host.Connect(); }

void ScriptRuntime::disconnectBot() { m_host.Disconnect(); }

void ScriptRuntime::log(const QString& text) { m_host.Log(text); }

int ScriptRuntime::startTimer(const QJSValue& callback, double milliseconds, bool repeat, const QString& stack)
{
    // One-shot timers that have not fired count as well: with a limit of 100, the 101st call
    // throws.
    if (m_timers.size() >= m_limits.timers) {
        m_engine->throwError(QJSValue::RangeError, QStringLiteral("more than %1 timers at once (TimerLimit)").arg(m_limits.timers));
        return 0;
    }
    // Like a browser: a bad or negative delay means at once, one past int's range is clamped.
    const double delay = std::isfinite(milliseconds) ? std::clamp(milliseconds, 0.0, double(std::numeric_limits<int>::max())) : 0.0;
    // Qualified because this class's own startTimer hides the inherited one. Fractions are cut, so
    // 1.9 waits 1 ms.
    const int id = QObject::startTimer(std::chrono::milliseconds(qint64(delay)));
    // Qt returns 0 when it cannot start a timer; the script then gets an id that stopTimer
    // ignores.
    if (id != 0)
        m_timers.insert(id, Timer{callback, repeat, ScriptFrame(stack)});
    return id;
}

void ScriptRuntime::stopTimer(double id)
{
    // Checked while still a double, since converting NaN or a value outside int's range is
    // undefined.
    if (!std::isfinite(id) || id < 1 || id > std::numeric_limits<int>::max())
        return;
    // Only an id found in the table is killed, so a script cannot end a timer it did not start.
    if (m_timers.remove(int(id)))
        killTimer(int(id));
}

void ScriptRuntime::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    const auto found = m_timers.constFind(id);
    if (found == m_timers.cend())
        return;
    // A copy, because the callback may start or clear timers, its own included, and so invalidate
    // the iterator and the entry.
    const Timer timer = *found;
    // Removed before the call, so a callback that sets its next timeout finds its own place under
    // the limit free.
    if (!timer.repeat)
        stopTimer(id);
    Call(timer.callback, {}, timer.repeat ? QStringLiteral("setInterval callback") : QStringLiteral("setTimeout callback"), timer.site);
}
