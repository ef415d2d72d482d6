#pragma once
// Profile names for the shard tests: the first names "botI" that put perShard profiles into
// each shard of shards but the last, which stays empty, as a replica or unit with nothing to run.

#include "ShardFilter.h"

#include <QtCore/QStringList>

#include <vector>

inline QStringList NamesLeavingTheLastShardEmpty(int shards, int perShard)
{
    QStringList names;
    std::vector<int> taken(size_t(shards), 0);
    for (int i = 0; names.size() < (shards - 1) * perShard; ++i) {
        const QString name = QStringLiteral("bot%1").arg(i);
        const size_t shard = ShardFilter::Hash(name) % quint32(shards);
        if (int(shard) != shards - 1 && taken[shard] < perShard) {
            ++taken[shard];
            names.append(name);
        }
    }
    return names;
}
