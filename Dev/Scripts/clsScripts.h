#pragma once
// The scripts plug-in's object for one bot: it runs HOME/Scripts/PROFILE.js, else
// HOME/Scripts/default.js, hands it every event of the contract, and loads the file again
// when it changes while the bot stays connected.

#include <tavrix/TavrixPlugin.h>

#include <QtCore/QObject>
#include <QtCore/QTimer>

#include <memory>

class QFileSystemWatcher;
class ScriptBot;
class ScriptRuntime;

class clsScripts final : public QObject, public tavrix::IInterface {
    Q_OBJECT

public:
    // The handler time limit when the profile sets none, in milliseconds.
    static constexpr int DefaultTimeLimit = 200;
    // A script is read whole on the loop every bot shares, so a larger file is refused.
    static constexpr qint64 MaxScriptBytes = 1024 * 1024;

    clsScripts();
    ~clsScripts() override;

    void Initialize(tavrix::IBot& oAPI) override;
    void Terminate() override;
    void OnPacketReceive(quint8& ID, QByteArray& Data) override;
    void OnPacketSent(quint8& ID, QByteArray& Data) override;
    void OnConnecting() override;
    void OnConnected() override;
    void OnDisconnect() override;
    void OnSocketError(qint16& Number, QString& Description) override;
    void OnProxyConnect() override;
    void OnProxyGranted() override;
    void OnProxyAuth() override;
    void OnProxyRejected(quint8& code) override;
    void OnProblem(tavrix::Problem& Err, QByteArray& Info) override;
    void OnUserTalk(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) override;
    void OnUserEmote(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) override;
    void OnUserWhisperTo(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) override;
    void OnUserWhisperFrom(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) override;
    void OnUserPresent(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) override;
    void OnUserJoin(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) override;
    void OnUserLeave(QByteArray& Username, qint32& Flags) override;
    void OnUserFlags(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) override;
    void OnChannel(QByteArray& Channel, qint32& Flags) override;
    void OnChannelFull() override;
    void OnChannelEmpty() override;
    void OnChannelRestricted() override;
    void OnBroadcast(QByteArray& Username, QByteArray& Message) override;
    void OnInformation(QByteArray& Message) override;
    void OnError(QByteArray& Message) override;
    void OnSendText(QByteArray& Message) override;

    // The script file that runs, relative to the home folder; empty while none does.
    QString ScriptName() const;
    // The bot's side of the script, between Initialize and Terminate (tests).
    ScriptBot* Host() const { return m_host.get(); }

private:
    // Finds the script that applies and runs it unless it is the one already seen.
    void Reload();
    // The script's runtime with the source loaded; null with the reason when it does not load.
    std::unique_ptr<ScriptRuntime> Compile(const QByteArray& source, const QString& name, QString* error);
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
