// Keeps the channel clean: a message with a banned phrase gets its sender kicked when the bot
// is a channel operator, and a warning otherwise. Operators are left alone.
var BannedPhrases = ["buy gold", "free cd-key", "spam"];
var Operator = 0x02;

function banned(message) {
    var text = message.toLowerCase();
    return BannedPhrases.some(function (phrase) { return text.indexOf(phrase) >= 0; });
}

function OnUserTalk(username, ping, flags, message) {
    if ((flags & Operator) || !banned(message))
        return;
    if (bot.info.flags & Operator)
        bot.send("/kick " + username + " Watch your language.");
    else
        bot.send(username + ", please watch your language.");
}
