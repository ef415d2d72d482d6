#pragma once
// The documented example profile an installed program carries, for hints to a user whose
// home has no profile yet.

#include <QtCore/QString>

namespace ExampleProfile {

// The example profile installed with this executable (found relative to it, as the installed
// tree lays it out); empty when the program runs from a build rather than an installation.
QString Installed();

} // namespace ExampleProfile
