#pragma once
// The JavaScript every script engine runs before the script: it hardens the engine's built-ins
// against hostile scripts (recursion through built-ins, proxy chains, sizes that cannot be
// interrupted, unhandled rejections) and builds the bot object, log() and the timers.

extern const char* const ScriptPrelude;
