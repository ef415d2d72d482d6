#pragma once
// What the runtime needs of a QJSEngine beyond its public interface: the size of its heap and
// the object its promise jobs are posted to. Both come from Qt's private classes, so the build
// needs Qt's private Qml headers and the package the very Qt version it was built with.

#include <cstddef>

class QJSEngine;
class QObject;

namespace EngineInternals {

// Bytes the engine's heap holds: its objects, its large items, and the text and buffers they own.
std::size_t HeapBytes(QJSEngine& engine);
// The object that receives the engine's promise jobs, one posted event each.
QObject* JobQueue(QJSEngine& engine);

} // namespace EngineInternals
