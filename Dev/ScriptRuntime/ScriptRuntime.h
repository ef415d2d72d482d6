#pragma once
// One bot's script: its own QJSEngine with nothing in it but the language, the bot object,
// log() and the timer functions. Every run of script code (its top level, a handler, a timer,
// a promise job, and the text of what it throws) runs under the watchdog, and a fault (an
// exception, a call past the time limit, an unhandled rejection) is reported with the script's
// file and line while the bot goes on. A script that takes more memory than its limits allow
// is stopped for good; the host then lets it go.

#include "ScriptLimits.h"
#include "ScriptWatchdog.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/QJSValue>

#include <functional>
#include <memory>

class QJSEngine;
class ScriptHost;

class ScriptRuntime final : public QObject {
    Q_OBJECT

public:
    ScriptRuntime(ScriptHost& host, const ScriptLimits& limits);
    ~ScriptRuntime() override;
    ScriptRuntime(const ScriptRuntime&) = delete;
    ScriptRuntime& operator=(const ScriptRuntime&) = delete;

    // Runs the script's top level under the watchdog, its faults named after fileName; false
    // with "FILE:LINE: what went wrong" in *error.
    bool Load(const QString& source, const QString& fileName, QString* error);

    // Calls the script's global function of that name, when it defines one, with the arguments
    // makeArgs gives: they are made only for a script that has the name.
    template <typename MakeArgs>
    void Raise(const QString& handler, MakeArgs&& makeArgs)
    {
        // An own-property check runs no script code, so nothing runs outside the watchdog.
        if (!m_stopped && m_global.hasOwnProperty(handler))
            Call(QJSValue(handler), makeArgs(), handler, QString());
    }

    QJSEngine& Engine() { return *m_engine; }

    // What the prelude's bot object, log(), timers and promises call; no script reaches this object.
    Q_INVOKABLE bool send(const QString& text);
    Q_INVOKABLE QVariantMap info();
    Q_INVOKABLE QVariantList users() const;
    Q_INVOKABLE QString profile() const;
    Q_INVOKABLE QString setting(const QString& key);
    Q_INVOKABLE void setSetting(const QString& key, const QString& value);
    Q_INVOKABLE void connectBot();
    Q_INVOKABLE void disconnectBot();
    Q_INVOKABLE void log(const QString& text);
    // callback takes no arguments; stack is the caller's, to name its line in reports.
    Q_INVOKABLE int startTimer(const QJSValue& callback, double milliseconds, bool repeat, const QString& stack);
    Q_INVOKABLE void stopTimer(double id);
    // A promise of the script was rejected and nothing handles it: what the prelude made of the
    // reason, and the stack where the promise was made.
    Q_INVOKABLE void rejected(const QJSValue& description, const QString& stack);
    // True once the watchdog has interrupted the running call.
    Q_INVOKABLE bool interrupted() const;

signals:
    // The script went past its memory and runs no more; the host lets it go.
    void stopped();

protected:
    void timerEvent(QTimerEvent* event) override;
    // Promise jobs arrive as events posted to the engine's job queue: each runs under the watchdog.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Timer {
        QJSValue callback;
        bool repeat = false;
        QString site;
    };
    // How a guarded run of script code ended.
    enum class Ending {
        // It returned by itself, whether or not the script threw.
        Returned,
        // A call around it was interrupted; the outermost reports that.
        Interrupted,
        // The watchdog or the heap limit ended it; the problem says how.
        Stopped,
    };

    // Runs script code with the engine armed; only the outermost run arms it, so a call made
    // from inside another (bot.send raising OnSendText) runs on the outer one's time. what and
    // place name the code in a report of its stop.
    Ending Guarded(const std::function<void()>& run, const QString& what, const std::function<QString()>& place, QString* problem);
    // Calls target (a function, or a global function's name) through the prelude's guard; what
    // names it in reports, at site when known.
    void Call(const QJSValue& target, const QJSValueList& args, const QString& what, const QString& site);
    // True while the heap holds no more than the limit, garbage left out.
    bool WithinHeap();
    // Ends the script for good: no timer, job or handler runs any more.
    void Halt();
    // "FILE:LINE" of the first frame of a stack text that lies in the script; empty when none.
    QString ScriptFrame(const QString& stack) const;
    // "FILE:LINE: message" from what the prelude made of a thrown value or a rejection's reason;
    // fallback places a value that carries no line.
    QString Describe(const QJSValue& description, const QString& fallback, bool rejection = false) const;
    // "FILE:LINE" where the script defines the handler, or the file alone.
    QString HandlerSite(const QString& handler) const;

    ScriptHost& m_host;
    ScriptLimits m_limits;
    std::shared_ptr<ScriptWatchdog> m_watchdog;
    // Declared before every QJSValue, so the values go before their engine.
    std::unique_ptr<QJSEngine> m_engine;
    QJSValue m_global;
    QJSValue m_invoke;
    QJSValue m_describe;
    QObject* m_jobs = nullptr;
    QHash<int, Timer> m_timers;
    QString m_fileName;
    QString m_source;
    int m_depth = 0;
    bool m_inJob = false;
    bool m_stopped = false;
};
