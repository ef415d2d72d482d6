#include "ScriptPrelude.h"

// The prelude is a function of (native, global, limits) that returns the globals a script sees,
// the guard every call into the script passes through, and the describer of thrown values.
const char* const ScriptPrelude = R"JS(
(function (native, global, limits) {
    "use strict";
    // What the prelude calls, taken before anything is wrapped or the script can replace it.
    var apply = Reflect.apply, construct = Reflect.construct, reflect = Reflect, reflectGet = Reflect.get;
    var ownNames = Object.getOwnPropertyNames, ownSymbols = Object.getOwnPropertySymbols;
    var ownProperty = Object.getOwnPropertyDescriptor, define = Object.defineProperty;
    var prototypeOf = Object.getPrototypeOf, create = Object.create, keys = Object.keys;
    var freeze = Object.freeze, tagOf = Object.prototype.toString, isArray = Array.isArray;
    var hasInstance = Function.prototype[Symbol.hasInstance];
    var BaseProxy = Proxy, BasePromise = Promise, promiseThen = Promise.prototype.then;
    var BaseMap = Map, mapGet = Map.prototype.get, mapSet = Map.prototype.set;
    var BaseSet = Set, setHas = Set.prototype.has, setAdd = Set.prototype.add;
    var slice = Array.prototype.slice, arrayConcat = Array.prototype.concat, arrayIndexOf = Array.prototype.indexOf;
    var push = Array.prototype.push, pop = Array.prototype.pop, textIndexOf = String.prototype.indexOf;
    var toText = String, toNumber = Number, ScriptError = Error, Limit = RangeError, baseRevocable = Proxy.revocable;

    // Sizes past which a built-in that cannot be interrupted while it runs is refused: it could
    // otherwise stall every bot, or take more memory than the script may hold.
    var heapChars = limits.heapBytes / 2, heapElements = limits.heapBytes / 8;
    function refuse(what) {
        throw new Limit(what + " would pass the script's heap limit of " + limits.heapText);
    }
    function count(value) {
        var number = toNumber(value);
        return number === number ? number : 0;
    }
    function textLength(value) {
        return typeof value === "string" ? value.length : 0;
    }
    function lengthOf(value) {
        return value !== null && (typeof value === "object" || typeof value === "function") ? count(value.length) : 0;
    }
    function elements(self) {
        if (lengthOf(self) > heapElements)
            refuse("an array operation on " + lengthOf(self) + " elements");
    }
    function chars(total, what) {
        if (total > heapChars)
            refuse(what);
    }
    function replacement(self, args) {
        if (typeof args[1] === "function")
            return;
        // Each match adds the replacement's text; "$`" and "$'" add up to the whole text again, the
        // other "$" patterns at most the whole text in all.
        var text = toText(self), by = toText(args[1]), pattern = args[0];
        var everywhere = apply(tagOf, pattern, []) === "[object RegExp]" && pattern.global;
        var matches = everywhere ? text.length + 1 : 1, around = 0, others = 0;
        for (var at = apply(textIndexOf, by, ["$"]); at >= 0; at = apply(textIndexOf, by, ["$", at + 1])) {
            var next = by.charAt(at + 1);
            if (next === "`" || next === "'")
                ++around;
            else
                ++others;
        }
        chars(text.length + matches * (by.length + around * text.length) + others * text.length, "String.prototype.replace");
    }
    // JSON.stringify builds its text in one piece: a rough count of it first, walking what it will.
    function json(self, args) {
        var left = heapChars, path = [];
        function add(value) {
            if (typeof value === "string")
                left -= value.length + 2;
            else if (value === null || typeof value !== "object")
                left -= 24;
            else if (apply(arrayIndexOf, path, [value]) < 0) {
                apply(push, path, [value]);
                var names = isArray(value) ? null : keys(value);
                var total = names ? names.length : count(value.length);
                for (var i = 0; i < total && left >= 0; ++i) {
                    if (names) {
                        left -= names[i].length + 4;
                        add(value[names[i]]);
                    } else {
                        add(value[i]);
                    }
                }
                apply(pop, path, []);
            }
            if (left < 0)
                refuse("JSON.stringify");
        }
        add(args[0]);
    }
    function buffer(perElement) {
        return function (args) {
            var first = args[0];
            var size = first !== null && typeof first === "object" ? lengthOf(first) : count(first);
            if (size * perElement > limits.heapBytes)
                refuse("a buffer of " + size * perElement + " bytes");
        };
    }

    var checks = new BaseMap();
    function sized(method, check) {
        apply(mapSet, checks, [method, check]);
    }
    ownNames(Array.prototype).forEach(function (name) {
        if (name !== "constructor" && typeof Array.prototype[name] === "function")
            sized(Array.prototype[name], elements);
    });
    sized(String.prototype.repeat, function (self, args) { chars(toText(self).length * count(args[0]), "String.prototype.repeat"); });
    sized(String.prototype.padStart, function (self, args) { chars(count(args[0]), "String.prototype.padStart"); });
    sized(String.prototype.padEnd, function (self, args) { chars(count(args[0]), "String.prototype.padEnd"); });
    sized(String.prototype.concat, function (self, args) {
        var total = toText(self).length;
        for (var i = 0; i < args.length; ++i)
            total += textLength(args[i]);
        chars(total, "String.prototype.concat");
    });
    sized(String.prototype.replace, replacement);
    sized(JSON.stringify, json);

    // Every built-in method runs in a frame of its own, so that recursion through built-ins alone
    // (an array nested ten thousand deep turned to text, a chain of bound calls) reaches the
    // engine's call depth limit and fails with a RangeError instead of overrunning the stack.
    // Constructors are left as they are: the engine's instanceof takes no proxy for them.
    var frame = { apply: function (target, self, args) { return apply(target, self, args); } };
    var guards = new BaseMap();
    function guard(method) {
        var made = apply(mapGet, guards, [method]);
        if (made)
            return made;
        var check = apply(mapGet, checks, [method]);
        made = new BaseProxy(method, check ? { apply: function (target, self, args) { check(self, args); return apply(target, self, args); } } : frame);
        apply(mapSet, guards, [method, made]);
        apply(mapSet, guards, [made, made]);
        return made;
    }
    function isMethod(value) {
        return typeof value === "function" && !("prototype" in value) && value !== BaseProxy;
    }
    var walked = new BaseSet();
    function walk(object) {
        if (object === null || (typeof object !== "object" && typeof object !== "function") || apply(setHas, walked, [object]))
            return;
        apply(setAdd, walked, [object]);
        walk(prototypeOf(object));
        var names = apply(arrayConcat, ownNames(object), [ownSymbols(object)]);
        for (var i = 0; i < names.length; ++i) {
            var property = ownProperty(object, names[i]);
            if ("value" in property) {
                walk(property.value);
                if (!isMethod(property.value) || !(property.writable || property.configurable))
                    continue;
                property.value = guard(property.value);
            } else {
                walk(property.get);
                walk(property.set);
                if (!property.configurable)
                    continue;
                if (property.get)
                    property.get = guard(property.get);
                if (property.set)
                    property.set = guard(property.set);
            }
            define(object, names[i], property);
        }
    }
    walk(global);
    // Prototypes no global name reaches.
    [[][Symbol.iterator](), new BaseMap()[Symbol.iterator](), new BaseSet()[Symbol.iterator](), ""[Symbol.iterator](),
     function* () {}, (function* () {})()].forEach(walk);

    // Constructors that allocate their whole size at once check it first; instanceof is answered
    // for the original, which the engine cannot do through a proxy by itself.
    function guardConstructor(name, check) {
        var Base = global[name];
        if (typeof Base !== "function")
            return;
        var instanceOf = function (value) { return apply(hasInstance, Base, [value]); };
        var made = new BaseProxy(Base, {
            construct: function (target, args, newTarget) {
                check(args);
                return construct(target, args, newTarget === made ? target : newTarget);
            },
            get: function (target, key, receiver) {
                return key === Symbol.hasInstance ? instanceOf : reflectGet(target, key, receiver);
            }
        });
        define(Base.prototype, "constructor", { value: made, writable: true, configurable: true });
        global[name] = made;
    }
    guardConstructor("ArrayBuffer", buffer(1));
    guardConstructor("SharedArrayBuffer", buffer(1));
    ["Int8Array", "Uint8Array", "Uint8ClampedArray", "Int16Array", "Uint16Array", "Int32Array", "Uint32Array",
     "Float32Array", "Float64Array"].forEach(function (name) {
        if (typeof global[name] === "function")
            guardConstructor(name, buffer(global[name].BYTES_PER_ELEMENT));
    });

    // A proxy's traps run in frames of their own too: a chain of proxies without traps would
    // otherwise recurse in the engine alone. Each trap looks up the script's handler when it runs,
    // as the engine does.
    var traps = create(null);
    ["get", "set", "has", "deleteProperty", "ownKeys", "getOwnPropertyDescriptor", "defineProperty", "getPrototypeOf",
     "setPrototypeOf", "isExtensible", "preventExtensions", "apply", "construct"].forEach(function (name) {
        var fallback = reflect[name];
        traps[name] = function () {
            var handler = this.handler, trap = handler[name];
            return trap === undefined || trap === null ? apply(fallback, undefined, arguments) : apply(trap, handler, arguments);
        };
    });
    function trapsFor(handler) {
        if (handler === null || (typeof handler !== "object" && typeof handler !== "function"))
            return handler;
        var made = create(traps);
        made.handler = handler;
        return made;
    }
    define(BaseProxy, "revocable", {
        value: function revocable(target, handler) { return apply(baseRevocable, BaseProxy, [target, trapsFor(handler)]); },
        writable: true, configurable: true
    });
    global.Proxy = new BaseProxy(BaseProxy, {
        construct: function (target, args) { return construct(BaseProxy, [args[0], trapsFor(args[1])]); }
    });

    // Text for a thrown value, made here while the time limit still holds: converting it may run
    // the script's code (a toString of its own, a proxy's trap). [error?, stack, line, file, text]
    // A catch block also runs when the watchdog has interrupted the call; it then holds no thrown
    // value at all, and reading it would crash the engine.
    function describe(thrown) {
        if (native.interrupted())
            return undefined;
        try {
            if (apply(tagOf, thrown, []) === "[object Error]")
                return [true, toText(thrown.stack), count(thrown.lineNumber), toText(thrown.fileName), toText(thrown)];
            return [false, "", 0, "", toText(thrown)];
        } catch (failure) {
            return [false, "", 0, "", "a value that cannot be shown as text"];
        }
    }

    // Promises of the script know whether anything handles their rejection; one that is
    // rejected with no handler is reported like an exception. The prelude's own reactions are
    // made with no tracking.
    var tracking = true;
    var trackedState = Symbol("rejection");
    class TrackedPromise extends BasePromise {
        constructor(executor) {
            super(executor);
            if (!tracking)
                return;
            var state = { handled: false, site: toText(new ScriptError().stack) };
            define(this, trackedState, { value: state });
            tracking = false;
            try {
                apply(promiseThen, this, [undefined, function (reason) {
                    var described = state.handled ? undefined : describe(reason);
                    if (described)
                        native.rejected(described, state.site);
                }]);
            } finally {
                tracking = true;
            }
        }
    }
    define(BasePromise.prototype, "then", {
        value: function then(onFulfilled, onRejected) {
            var state = this !== null && this !== undefined ? this[trackedState] : undefined;
            if (state)
                state.handled = true;
            return apply(promiseThen, this, arguments);
        },
        writable: true, configurable: true
    });
    global.Promise = TrackedPromise;

    function timer(name, repeat) {
        return function (callback, milliseconds) {
            if (typeof callback !== "function")
                throw new TypeError(name + " takes a function");
            var extra = apply(slice, arguments, [2]);
            return native.startTimer(function () { apply(callback, undefined, extra); },
                                     toNumber(milliseconds) || 0, repeat, toText(new ScriptError().stack));
        };
    }
    function clear(id) { native.stopTimer(toNumber(id)); }
    var bot = {
        send: function (text) { return native.send(toText(text)); },
        users: function () { return native.users(); },
        setting: function (key) { return native.setting(toText(key)); },
        setSetting: function (key, value) { native.setSetting(toText(key), toText(value)); },
        connect: function () { native.connectBot(); },
        disconnect: function () { native.disconnectBot(); }
    };
    define(bot, "info", { get: function () { return native.info(); }, enumerable: true });
    define(bot, "profile", { value: native.profile(), enumerable: true });
    return {
        globals: {
            bot: freeze(bot),
            log: function (text) { native.log(toText(text)); },
            setTimeout: timer("setTimeout", false),
            setInterval: timer("setInterval", true),
            clearTimeout: clear,
            clearInterval: clear
        },
        // Calls a function, or the global function of that name: looked up here, so even a getter
        // runs under the watchdog. Returns what describe makes of a thrown value, else undefined.
        invoke: function (callback) {
            try {
                var target = typeof callback === "string" ? global[callback] : callback;
                if (typeof target === "function")
                    apply(target, undefined, apply(slice, arguments, [1]));
            } catch (thrown) {
                return describe(thrown);
            }
            return undefined;
        },
        describe: describe
    };
})
)JS";
