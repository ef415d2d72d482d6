#include "MurmexFactory.h"

#include "clsMurmex.h"

#include <QtWidgets/QApplication>

tavrix::IInterface* MurmexFactory::CreateInterface()
{
    // Windows need a widget application; a program without one (the headless runner) gets no
    // object, and the bot reports that instead of aborting.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return nullptr;
    return new clsMurmex;
}
