#pragma once
// One bot's script: its own QJSEngine with nothing in it but the language, the bot object,
// log() and the timer functions. Every call into the script runs under the watchdog, and a
// fault (an exception, a call past the time limit) is reported with the script's file and
// line while the bot goes on.

#include "ScriptWatchdog.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QVariantList>
#include <QtCore/QVariantMap>
#include <QtQml/QJSValue>

#include <chrono>
#include <memory>

class QJSEngine;
class ScriptHost;

class ScriptRuntime final : public QObject {
    Q_OBJECT

public:
    ScriptRuntime(ScriptHost& host, std::chrono::milliseconds limit);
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
        if (m_global.hasOwnProperty(handler))
            Call(QJSValue(handler), makeArgs(), handler, QString());
    }

    QJSEngine& Engine() { return *m_engine; }

    // What the prelude's bot object, log() and timers call; no script reaches this object.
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

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    struct Timer {
        QJSValue callback;
        bool repeat = false;
        QString site;
    };

    // Calls target (a function, or a global function's name) through the prelude's guard; what
    // names it in reports, at site when known.
    void Call(const QJSValue& target, const QJSValueList& args, const QString& what, const QString& site);
    // "FILE:LINE" of the first frame of a stack text that lies in the script; empty when none.
    QString ScriptFrame(const QString& stack) const;
    // "FILE:LINE: message" for a thrown value; fallback places a value that carries no line.
    QString Describe(const QJSValue& thrown, const QString& fallback) const;
    // "FILE:LINE" where the script defines the handler, or the file alone.
    QString HandlerSite(const QString& handler) const;

    ScriptHost& m_host;
    std::chrono::milliseconds m_limit;
    std::shared_ptr<ScriptWatchdog> m_watchdog;
    // Declared before every QJSValue, so the values go before their engine.
    std::unique_ptr<QJSEngine> m_engine;
    QJSValue m_global;
    QJSValue m_invoke;
    QHash<int, Timer> m_timers;
    QString m_fileName;
    QString m_source;
    int m_depth = 0;
};
