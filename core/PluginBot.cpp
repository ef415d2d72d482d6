/*
 * Forwards each call of the plug-in contract to the one clsBot held by reference and returns the
 * bot's own result. Nothing is stored, checked or queued here, so a setting made through this
 * object is the bot's setting at once. Because only a reference is held, the bot has to outlive
 * this object.
 */
#include "PluginBot.h"

#include "clsBot.h"

#include <utility>

tavrix::IConfig& PluginBot::Config() { return m_bot.Config(); }

tavrix::IBotInfo& PluginBot::Info() { return m_bot.Info(); }

tavrix::IOptions& PluginBot::Options() { return m_bot.Options(); }

qint16 PluginBot::Index() const { return m_bot.Index(); }

void PluginBot::setIndex(qint16 value) { m_bot.setIndex(value); }

// A reference is passed on, not a copy: a plug-in that edits the buffer edits the very one the bot
// handed out.
QByteArray& PluginBot::IncomingData() { return m_bot.IncomingData(); }

tavrix::IInterface* PluginBot::Interface() const { return m_bot.Interface(); }

QString PluginBot::InterfaceName() const { return m_bot.InterfaceName(); }

void PluginBot::setInterfaceName(const QString& name) { m_bot.setInterfaceName(name); }

QString PluginBot::Profile() const { return m_bot.Profile(); }

void PluginBot::setProfile(const QString& name) { m_bot.setProfile(name); }

bool PluginBot::Reconnect() const { return m_bot.Reconnect(); }

void PluginBot::setReconnect(bool value) { m_bot.setReconnect(value); }

qint32 PluginBot::ReconnectTime() const { return m_bot.ReconnectTime(); }

void PluginBot::setReconnectTime(qint32 value) { m_bot.setReconnectTime(value); }

tavrix::IHashInfo& PluginBot::Hash() { return m_bot.Hash(); }

QString PluginBot::DataFile() const { return m_bot.DataFile(); }

void PluginBot::setDataFile(const QString& path) { m_bot.setDataFile(path); }

qint32 PluginBot::GetUptime() const { return m_bot.GetUptime(); }

void PluginBot::WriteSetting(const QByteArray& section, const QByteArray& key, const QByteArray& value)
{
    m_bot.WriteSetting(section, key, value);
}

QByteArray PluginBot::ReadSetting(const QByteArray& section, const QByteArray& key) { return m_bot.ReadSetting(section, key); }

QString PluginBot::VersionString() const { return m_bot.VersionString(); }

void PluginBot::setFile(const QString& path) { m_bot.setFile(path); }

QString PluginBot::file() const { return m_bot.file(); }

void PluginBot::Cleanup() { m_bot.Cleanup(); }

void PluginBot::SetInterface(const QString& strInterface) { m_bot.SetInterface(strInterface); }

void PluginBot::ClearCache() { m_bot.ClearCache(); }

void PluginBot::Startup() { m_bot.Startup(); }

// This and Disconnect() go to methods of another name, which keeps a plug-in's requests apart from
// the owner's direct calls on the bot.
void PluginBot::Connect() { m_bot.PluginConnect(); }

void PluginBot::Disconnect() { m_bot.PluginDisconnect(); }

void PluginBot::Status(qint32 Color, const QString& Text, bool Disc, bool Reco) { m_bot.Status(Color, Text, Disc, Reco); }

// Channel arrives by value and is moved on, so the bytes are not copied again.
void PluginBot::JoinChannel(qint32 Flags, QByteArray Channel) { m_bot.JoinChannel(Flags, std::move(Channel)); }

// Text stays a changeable reference all the way, so whatever the bot changes in it shows in the
// caller's variable. The same holds for both arguments of SendPacket().
void PluginBot::SendText(QByteArray& Text) { m_bot.SendText(Text); }

void PluginBot::SendPacket(quint8& id, QByteArray& Data) { m_bot.SendPacket(id, Data); }

void PluginBot::ReceivePacket(quint8 id, QByteArray Data) { m_bot.ReceivePacket(id, std::move(Data)); }

void PluginBot::Send0x50() { m_bot.Send0x50(); }

void PluginBot::Receive0x52(tavrix::IPacketReader& r) { m_bot.Receive0x52(r); }
