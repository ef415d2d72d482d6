#pragma once

#include <tavrix/TavrixPlugin.h>

#include <QtCore/QString>

namespace modBotHandling {

// The settings a logon cannot do without, checked before a user's connect in the order the
// user should fix them. On the first failure message gets its text and the result is false;
// on success message is left empty. Changes nothing; showing the message is the caller's.
bool CheckConfig(const tavrix::IConfig& config, QString& message);
// Whether the profile file can be read at all; when it cannot, message says why ("cannot read
// FILE: Permission denied") and every setting would read as empty, so the checks above would
// only mislead.
bool ProfileReadable(const QString& file, QString& message);

} // namespace modBotHandling
