// Writes what happens in the channel to HOME/Logs/PROFILE-scripts.log (and the log window).
function OnChannel(channel) { log("joined channel " + channel); }
function OnUserJoin(username) { log(username + " joined"); }
function OnUserLeave(username) { log(username + " left"); }
function OnUserTalk(username, ping, flags, message) { log("<" + username + "> " + message); }
function OnUserEmote(username, ping, flags, message) { log("<" + username + " " + message + ">"); }
function OnBroadcast(username, message) { log("broadcast from " + username + ": " + message); }
