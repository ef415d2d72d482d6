/*
 * Builds each log window without a parent, so no other widget deletes it.
 */
#include "ScriptLogWindowModule.h"

#include "frmScriptLog.h"

ScriptLogView* ScriptLogWindowModule::CreateLogView(const QString& profile)
{
    return new frmScriptLog(profile);
}
