#pragma once
// The library's root object: one clsScripts per bot the plug-in is attached to.

#include <tavrix/TavrixPlugin.h>

#include <QtCore/QObject>

class ScriptsFactory final : public QObject, public tavrix::IInterfaceFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TavrixInterface_iid FILE "Scripts.json")
    Q_INTERFACES(tavrix::IInterfaceFactory)

public:
    tavrix::IInterface* CreateInterface() override;
};
