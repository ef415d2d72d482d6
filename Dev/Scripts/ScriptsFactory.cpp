/*
 * Makes a new clsScripts at each call and returns the bare pointer.
 */
#include "ScriptsFactory.h"

#include "clsScripts.h"

tavrix::IInterface* ScriptsFactory::CreateInterface()
{
    return new clsScripts;
}
