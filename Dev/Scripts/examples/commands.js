// Answers !time, !seen NAME and !help in the channel. When someone was last seen is kept in
// the profile's [Scripts] section (keys "seen.NAME"), so it outlives a restart.
var commands = {
    "!time": function () {
        var now = new Date();
        function two(n) { return (n < 10 ? "0" : "") + n; }
        bot.send("The time is " + two(now.getHours()) + ":" + two(now.getMinutes()) + ":" + two(now.getSeconds()) + ".");
    },
    "!seen": function (asker, name) {
        if (!name) {
            bot.send("Usage: !seen NAME");
            return;
        }
        var here = bot.users().some(function (user) { return user.name.toLowerCase() === name.toLowerCase(); });
        var when = Number(bot.setting("seen." + name.toLowerCase()));
        if (here)
            bot.send(name + " is here now.");
        else if (when > 0)
            bot.send(name + " was last seen " + new Date(when).toString() + ".");
        else
            bot.send("I have not seen " + name + ".");
    },
    "!help": function () {
        bot.send("Commands: " + Object.keys(commands).join(", "));
    }
};

// The profile is written at most once a minute per user: a busy channel must not rewrite it
// for every line.
var written = {};
function remember(username) {
    var key = username.toLowerCase();
    var now = Date.now();
    if (written[key] !== undefined && now - written[key] < 60000)
        return;
    written[key] = now;
    bot.setSetting("seen." + key, String(now));
}

function OnUserJoin(username) { remember(username); }
function OnUserLeave(username) { written[username.toLowerCase()] = undefined; remember(username); }

function OnUserTalk(username, ping, flags, message) {
    remember(username);
    var words = message.trim().split(/\s+/);
    var command = commands[words[0].toLowerCase()];
    if (command)
        command(username, words[1]);
}
