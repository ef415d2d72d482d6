#pragma once
// "--shard I/N": which profiles this runner takes. A profile belongs to shard
// FNV-1a-32(UTF-8 bytes of the profile name) mod N, the same on every machine and version,
// so N runners given 0/N .. N-1/N together run every profile exactly once.

#include <QtCore/QString>

#include <optional>

class ShardFilter {
public:
    // Every profile: no sharding.
    ShardFilter() = default;
    // "I/N" with 0 <= I < N; nothing for any other text.
    static std::optional<ShardFilter> Parse(const QString& text);
    // FNV-1a, 32 bits, of the name's UTF-8 bytes.
    static quint32 Hash(const QString& profile);

    bool contains(const QString& profile) const { return Hash(profile) % m_count == m_index; }
    bool sharded() const { return m_count > 1; }
    QString text() const { return QStringLiteral("%1/%2").arg(m_index).arg(m_count); }

private:
    ShardFilter(quint32 index, quint32 count)
        : m_index(index)
        , m_count(count)
    {
    }

    quint32 m_index = 0;
    quint32 m_count = 1;
};
