#include "clsOptions.h"

#include "TextValue.h"

namespace {
const QByteArray kSection("Options");
}

QString clsOptions::file() const { return m_profile.path(); }
void clsOptions::setFile(const QString& path) { m_profile.setPath(path); }

void clsOptions::setWriteErrorReporter(std::function<void(const QString&)> reporter)
{
    m_profile.setWriteErrorReporter(std::move(reporter));
}

void clsOptions::setWriteGuard(std::function<QString()> guard)
{
    m_profile.setWriteGuard(std::move(guard));
}

// Any number but 0 is on, so hand-edited values such as -1 or 2 keep working.
bool clsOptions::read(const char* key) const
{
    return TextValue(m_profile.read(kSection, key)) != 0.0;
}

void clsOptions::write(const char* key, bool on)
{
    m_profile.write(kSection, key, on ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
}

bool clsOptions::Udp() const { return read("Udp"); }
void clsOptions::setUdp(bool on) { write("Udp", on); }
bool clsOptions::Caching() const { return read("Caching"); }
void clsOptions::setCaching(bool on) { write("Caching", on); }
bool clsOptions::Spawned() const { return read("Spawned"); }
void clsOptions::setSpawned(bool on) { write("Spawned", on); }
bool clsOptions::Proxied() const { return read("Proxied"); }
void clsOptions::setProxied(bool on) { write("Proxied", on); }
bool clsOptions::SendPing() const { return read("SendPing"); }
void clsOptions::setSendPing(bool on) { write("SendPing", on); }
bool clsOptions::ReplyPing() const { return read("ReplyPing"); }
void clsOptions::setReplyPing(bool on) { write("ReplyPing", on); }
bool clsOptions::ResetPassword() const { return read("ResetPassword"); }
void clsOptions::setResetPassword(bool on) { write("ResetPassword", on); }

qint32 clsOptions::readCount(const char* key, qint32 fallback, qint32 max) const
{
    const double value = TextValue(m_profile.read(kSection, key));
    return value >= 1 && value <= max ? qint32(value) : fallback;
}

bool clsOptions::Queue() const { return read("Queue"); }
qint32 clsOptions::QueueLines() const { return readCount("QueueLines", 5, 1000); }
qint32 clsOptions::QueueSeconds() const { return readCount("QueueSeconds", 5, 3600); }
bool clsOptions::Reconnect() const { return read("Reconnect"); }
