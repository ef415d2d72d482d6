#pragma once
// The bot as its plug-in holds it: every member of the contract reaches the bot unchanged, except
// that a plug-in's connects are paced (clsBot::PluginConnect) and its disconnects leave a paced
// connect waiting. The bot's owner, the window or the runner, calls the bot itself.

#include <tavrix/TavrixPlugin.h>

class clsBot;

class PluginBot final : public tavrix::IBot {
public:
    explicit PluginBot(clsBot& bot)
        : m_bot(bot)
    {
    }

    tavrix::IConfig& Config() override;
    tavrix::IBotInfo& Info() override;
    tavrix::IOptions& Options() override;
    qint16 Index() const override;
    void setIndex(qint16 value) override;
    QByteArray& IncomingData() override;
    tavrix::IInterface* Interface() const override;
    QString InterfaceName() const override;
    void setInterfaceName(const QString& name) override;
    QString Profile() const override;
    void setProfile(const QString& name) override;
    bool Reconnect() const override;
    void setReconnect(bool value) override;
    qint32 ReconnectTime() const override;
    void setReconnectTime(qint32 value) override;
    tavrix::IHashInfo& Hash() override;
    QString DataFile() const override;
    void setDataFile(const QString& path) override;
    qint32 GetUptime() const override;
    void WriteSetting(const QByteArray& section, const QByteArray& key, const QByteArray& value) override;
    QByteArray ReadSetting(const QByteArray& section, const QByteArray& key) override;
    QString VersionString() const override;
    void setFile(const QString& path) override;
    QString file() const override;
    void Cleanup() override;
    void SetInterface(const QString& strInterface) override;
    void ClearCache() override;
    void Startup() override;
    void Connect() override;
    void Disconnect() override;
    void Status(qint32 Color, const QString& Text, bool Disc, bool Reco) override;
    void JoinChannel(qint32 Flags, QByteArray Channel) override;
    void SendText(QByteArray& Text) override;
    void SendPacket(quint8& id, QByteArray& Data) override;
    void ReceivePacket(quint8 id, QByteArray Data) override;
    void Send0x50() override;
    void Receive0x52(tavrix::IPacketReader& r) override;
private:
    clsBot& m_bot;
};
