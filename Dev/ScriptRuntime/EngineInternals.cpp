#include "EngineInternals.h"

#include <QtQml/QJSEngine>
#include <private/qv4engine_p.h>
#include <private/qv4mm_p.h>
#include <private/qv4promiseobject_p.h>

namespace EngineInternals {

std::size_t HeapBytes(QJSEngine& engine)
{
    const QV4::MemoryManager& memory = *engine.handle()->memoryManager;
    return memory.getUsedMem() + memory.getLargeItemsMem() + memory.unmanagedHeapSize;
}

QObject* JobQueue(QJSEngine& engine)
{
    // The engine makes its queue with its first promise: one made here, left to the collector.
    engine.handle()->newPromiseObject();
    return engine.handle()->getPromiseReactionHandler();
}

} // namespace EngineInternals
