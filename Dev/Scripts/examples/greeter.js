// Greets everyone who joins the channel, except the bot itself and anyone who already
// joined within the last minute.
var QuietMs = 60 * 1000;
var lastJoin = {};

function OnUserJoin(username, ping, flags, statstring) {
    var key = username.toLowerCase();
    if (key === bot.info.username.toLowerCase())
        return;
    var now = Date.now();
    var before = lastJoin[key];
    lastJoin[key] = now;
    if (before !== undefined && now - before < QuietMs)
        return;
    bot.send("Welcome to " + bot.info.channel + ", " + username + "!");
}
