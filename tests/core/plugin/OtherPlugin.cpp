// A Qt plug-in that is no Tavrix interface of this program: built once with a foreign IID and
// once with an older version of ours (OTHER_PLUGIN_IID). Loading it would fail loudly, so a
// test sees whether the loader looked at its metadata first.

#include <QtCore/QObject>
#include <QtCore/QtPlugin>

#include <cstdlib>

class OtherPlugin final : public QObject {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OTHER_PLUGIN_IID FILE "OtherPlugin.json")

public:
    OtherPlugin() { std::abort(); }
};

#include "OtherPlugin.moc"
