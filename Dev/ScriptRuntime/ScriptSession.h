#pragma once
// One bot's script as a host plug-in runs it: HOME/Scripts/PROFILE.js, else
// HOME/Scripts/default.js, loaded again when it changes while the bot stays connected. The host
// owns the bot, hands each event of the contract on to the method of the same name, and shows
// what the script writes through its ScriptOutput; the session never assumes it is the bot's
// only user.

#include "ScriptOutput.h"

#include <tavrix/TavrixPlugin.h>

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <memory>

class QFileSystemWatcher;
class ScriptBot;
class ScriptRuntime;

class ScriptSession final : public QObject {
    Q_OBJECT

public:
    // Loads the script at once; bot and output outlive the session.
    ScriptSession(tavrix::IBot& bot, ScriptOutput& output);
    ~ScriptSession() override;

    // The script file that runs, relative to the home folder; empty while none does.
    QString ScriptName() const;

    void OnPacketReceive(quint8 ID, const QByteArray& Data);
    void OnPacketSent(quint8 ID, const QByteArray& Data);
    void OnConnecting();
    void OnConnected();
    void OnDisconnect();
    void OnSocketError(qint16 Number, const QString& Description);
    void OnProxyConnect();
    void OnProxyGranted();
    void OnProxyAuth();
    void OnProxyRejected(quint8 code);
    void OnProblem(tavrix::Problem Err, const QByteArray& Info);
    void OnUserTalk(const QByteArray& Username, qint32 Ping, qint32 Flags, const QByteArray& Message);
    void OnUserEmote(const QByteArray& Username, qint32 Ping, qint32 Flags, const QByteArray& Message);
    void OnUserWhisperTo(const QByteArray& Username, qint32 Ping, qint32 Flags, const QByteArray& Message);
    void OnUserWhisperFrom(const QByteArray& Username, qint32 Ping, qint32 Flags, const QByteArray& Message);
    void OnUserPresent(const QByteArray& Username, qint32 Ping, qint32 Flags, const QByteArray& Statstring);
    void OnUserJoin(const QByteArray& Username, qint32 Ping, qint32 Flags, const QByteArray& Statstring);
    void OnUserLeave(const QByteArray& Username, qint32 Flags);
    void OnUserFlags(const QByteArray& Username, qint32 Ping, qint32 Flags, const QByteArray& Statstring);
    void OnChannel(const QByteArray& Channel, qint32 Flags);
    void OnChannelFull();
    void OnChannelEmpty();
    void OnChannelRestricted();
    void OnBroadcast(const QByteArray& Username, const QByteArray& Message);
    void OnInformation(const QByteArray& Message);
    void OnError(const QByteArray& Message);
    void OnSendText(const QByteArray& Message);

private:
    // Finds the script that applies and runs it unless it is the one already seen.
    void Reload();
    void WatchPaths();
    // Raises handler on the script, when one runs; makeArgs builds its arguments.
    template <typename MakeArgs>
    void Raise(const QString& handler, MakeArgs&& makeArgs);
    // The events that carry a user, a ping, flags and a text.
    void RaiseUserText(const QString& handler, const QByteArray& user, qint32 ping, qint32 flags, const QByteArray& text);

    std::unique_ptr<ScriptBot> m_host;
    std::unique_ptr<ScriptRuntime> m_runtime;
    std::shared_ptr<QFileSystemWatcher> m_watcher;
    QTimer m_reload;
    // The file and text last tried, so a change elsewhere in the folder loads nothing again.
    QString m_triedFile;
    QByteArray m_triedSource;
    bool m_tried = false;
    QString m_runningName;
};
