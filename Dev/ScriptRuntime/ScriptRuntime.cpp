#include "ScriptRuntime.h"

#include "ScriptHost.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTimerEvent>
#include <QtQml/QJSEngine>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

const QString PreludeName = QStringLiteral("prelude");

// Builds what the script sees from the native object, which stays in this closure: the script
// gets plain functions, never the QObject with its own slots and properties.
const char* const Prelude = R"JS(
(function (native, global) {
    "use strict";
    function timer(name, repeat) {
        return function (callback, milliseconds) {
            if (typeof callback !== "function")
                throw new TypeError(name + " takes a function");
            var extra = Array.prototype.slice.call(arguments, 2);
            return native.startTimer(function () { callback.apply(undefined, extra); },
                                     Number(milliseconds) || 0, repeat, String(new Error().stack));
        };
    }
    function clear(id) { native.stopTimer(Number(id)); }
    var bot = {
        send: function (text) { return native.send(String(text)); },
        users: function () { return native.users(); },
        setting: function (key) { return native.setting(String(key)); },
        setSetting: function (key, value) { native.setSetting(String(key), String(value)); },
        connect: function () { native.connectBot(); },
        disconnect: function () { native.disconnectBot(); }
    };
    Object.defineProperty(bot, "info", { get: function () { return native.info(); }, enumerable: true });
    Object.defineProperty(bot, "profile", { value: native.profile(), enumerable: true });
    return {
        globals: {
            bot: Object.freeze(bot),
            log: function (text) { native.log(String(text)); },
            setTimeout: timer("setTimeout", false),
            setInterval: timer("setInterval", true),
            clearTimeout: clear,
            clearInterval: clear
        },
        // Calls a function, or the global function of that name: looked up here, so even a getter
        // runs under the watchdog. Returns [thrown] when the call threw, so a thrown string is
        // told from a result.
        invoke: function (callback) {
            try {
                var target = typeof callback === "string" ? global[callback] : callback;
                if (typeof target === "function")
                    target.apply(undefined, Array.prototype.slice.call(arguments, 1));
            } catch (thrown) {
                return [thrown];
            }
            return undefined;
        }
    };
})
)JS";

} // namespace

ScriptRuntime::ScriptRuntime(ScriptHost& host, std::chrono::milliseconds limit)
    : m_host(host)
    , m_limit(limit)
    , m_watchdog(ScriptWatchdog::Shared())
    , m_engine(std::make_unique<QJSEngine>())
{
    m_global = m_engine->globalObject();
    QJSEngine::setObjectOwnership(this, QJSEngine::CppOwnership);
    const QJSValue made = m_engine->evaluate(QString::fromUtf8(Prelude), PreludeName).call({m_engine->newQObject(this), m_global});
    m_invoke = made.property(QStringLiteral("invoke"));
    const QJSValue globals = made.property(QStringLiteral("globals"));
    for (const char* name : {"bot", "log", "setTimeout", "setInterval", "clearTimeout", "clearInterval"})
        m_global.setProperty(QLatin1String(name), globals.property(QLatin1String(name)));
}

ScriptRuntime::~ScriptRuntime()
{
    m_watchdog->Forget(m_engine.get());
}

bool ScriptRuntime::Load(const QString& source, const QString& fileName, QString* error)
{
    m_source = source;
    m_fileName = fileName;
    QStringList stack;
    // Handlers the top level raises (bot.send raising OnSendText) run on its time.
    ++m_depth;
    m_watchdog->Arm(m_engine.get(), m_limit);
    const QJSValue result = m_engine->evaluate(source, fileName, 1, &stack);
    const bool interrupted = m_watchdog->Disarm(m_engine.get());
    --m_depth;
    if (interrupted) {
        m_engine->setInterrupted(false);
        *error = fileName + QStringLiteral(": its top level ran longer than %1 ms and was stopped").arg(m_limit.count());
        return false;
    }
    // A thrown value that is no Error shows only through the stack trace it left.
    if (result.isError() || !stack.isEmpty()) {
        *error = Describe(result, stack.isEmpty() ? fileName : ScriptFrame(stack.join(QLatin1Char('\n'))));
        return false;
    }
    return true;
}

void ScriptRuntime::Call(const QJSValue& target, const QJSValueList& args, const QString& what, const QString& site)
{
    QJSValueList guarded;
    guarded.reserve(args.size() + 1);
    guarded.append(target);
    guarded.append(args);
    // A call made from inside another (bot.send raising OnSendText) runs on the outer call's time.
    const bool outermost = m_depth++ == 0;
    if (outermost)
        m_watchdog->Arm(m_engine.get(), m_limit);
    const QJSValue result = m_invoke.call(guarded);
    const bool interrupted = outermost && m_watchdog->Disarm(m_engine.get());
    --m_depth;
    if (interrupted) {
        m_engine->setInterrupted(false);
        m_host.Report(QStringLiteral("%1: %2 ran longer than %3 ms and was stopped")
                          .arg(site.isEmpty() ? HandlerSite(what) : site, what).arg(m_limit.count()));
        return;
    }
    // Inside an interrupted call every level fails; the outermost reports it once.
    if (m_engine->isInterrupted())
        return;
    if (result.isError() || result.isArray()) {
        const QString place = site.isEmpty() ? HandlerSite(what) : site;
        m_host.Report(Describe(result.isArray() ? result.property(0) : result, place));
    }
}

QString ScriptRuntime::ScriptFrame(const QString& stack) const
{
    // Frames read "function@file:NAME:LINE".
    for (const QString& frame : stack.split(QLatin1Char('\n'))) {
        const qsizetype colon = frame.lastIndexOf(QLatin1Char(':'));
        if (colon > 0 && frame.left(colon).endsWith(m_fileName))
            return m_fileName + frame.mid(colon);
    }
    return QString();
}

QString ScriptRuntime::Describe(const QJSValue& thrown, const QString& fallback) const
{
    if (!thrown.isError())
        return QStringLiteral("%1: uncaught %2").arg(fallback, thrown.toString());
    QString place = ScriptFrame(thrown.property(QStringLiteral("stack")).toString());
    const int line = thrown.property(QStringLiteral("lineNumber")).toInt();
    if (place.isEmpty() && line > 0 && thrown.property(QStringLiteral("fileName")).toString().endsWith(m_fileName))
        place = m_fileName + QLatin1Char(':') + QString::number(line);
    return QStringLiteral("%1: %2").arg(place.isEmpty() ? fallback : place, thrown.toString());
}

QString ScriptRuntime::HandlerSite(const QString& handler) const
{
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

void ScriptRuntime::setSetting(const QString& key, const QString& value) { m_host.SetSetting(key, value); }

void ScriptRuntime::connectBot() { m_host.Connect(); }

void ScriptRuntime::disconnectBot() { m_host.Disconnect(); }

void ScriptRuntime::log(const QString& text) { m_host.Log(text); }

int ScriptRuntime::startTimer(const QJSValue& callback, double milliseconds, bool repeat, const QString& stack)
{
    // Like a browser: a bad or negative delay means at once, one past int's range is clamped.
    const double delay = std::isfinite(milliseconds) ? std::clamp(milliseconds, 0.0, double(std::numeric_limits<int>::max())) : 0.0;
    const int id = QObject::startTimer(std::chrono::milliseconds(qint64(delay)));
    if (id != 0)
        m_timers.insert(id, Timer{callback, repeat, ScriptFrame(stack)});
    return id;
}

void ScriptRuntime::stopTimer(double id)
{
    if (!std::isfinite(id) || id < 1 || id > std::numeric_limits<int>::max())
        return;
    if (m_timers.remove(int(id)))
        killTimer(int(id));
}

void ScriptRuntime::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    const auto found = m_timers.constFind(id);
    if (found == m_timers.cend())
        return;
    const Timer timer = *found;
    if (!timer.repeat)
        stopTimer(id);
    Call(timer.callback, {}, timer.repeat ? QStringLiteral("setInterval callback") : QStringLiteral("setTimeout callback"), timer.site);
}
