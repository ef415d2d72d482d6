/*
 * Turns a plug-in name into a factory object by way of a file path, a metadata check and the load
 * itself. Folders fixes the search order, and both List and FindLibrary walk it, so a name that
 * List offers leads to the first library of that name. OpenFactory finds the path, has
 * MetadataProblem judge the file and only then asks for the instance. The override set through
 * SetProgramFolder is the one shared state; it changes what later searches see, not factories
 * already opened.
 */
#include "modInterfaceHandling.h"

#include "modFileHandling.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonObject>
#include <QtCore/QPluginLoader>

#include <optional>

namespace modInterfaceHandling {

namespace {

const QString LibrarySuffix = QStringLiteral(".so");

// Unset and set to the empty text differ: unset lets ProgramFolder probe beside the executable,
// while an empty text is returned as it is and Folders then leaves the program's folder out.
std::optional<QString>& programFolderOverride()
{
    static std::optional<QString> folder;
    return folder;
}

QString FindLibrary(const QString& home, const QString& name)
{
    for (const QString& folder : Folders(home)) {
        const QString path = folder + QLatin1Char('/') + name + LibrarySuffix;
        if (QFileInfo(path).isFile())
            return path;
    }
    return QString();
}

// The contract's identifier without its version: "org.tavrix.IInterfaceFactory/".
QString ContractFamily(const QString& iid)
{
    // Without a slash lastIndexOf gives -1, so left(0) yields the empty text.
    return iid.left(iid.lastIndexOf(QLatin1Char('/')) + 1);
}

// Why the library's metadata does not make it our plug-in named name; empty when it does.
QString MetadataProblem(const QJsonObject& metaData, const QString& name)
{
    const QString ours = QStringLiteral(TavrixInterface_iid);
    const QString iid = metaData.value(QStringLiteral("IID")).toString();
    // A file without plug-in metadata gives an empty object, so its IID reads as empty and ends
    // here.
    if (iid.isEmpty())
        return QStringLiteral("it is no Tavrix interface (no plug-in metadata)");
    if (iid != ours) {
        if (ContractFamily(iid) == ContractFamily(ours))
            return QStringLiteral("it was built for the interface contract %1, this program speaks %2").arg(iid, ours);
        return QStringLiteral("it is no Tavrix interface (IID %1, expected %2)").arg(iid, ours);
    }
    const QString className = metaData.value(QStringLiteral("MetaData")).toObject().value(QStringLiteral("ClassName")).toString();
    if (className != ExpectedClassName(name))
        return QStringLiteral("its class name is \"%1\", expected \"%2\"").arg(className, ExpectedClassName(name));
    return QString();
}

} // namespace

QString ProgramFolder()
{
    if (programFolderOverride())
        return *programFolderOverride();
    const QString exeDir = QCoreApplication::applicationDirPath();
    for (const QString& candidate : {exeDir + QStringLiteral("/plugins"), exeDir + QStringLiteral("/" TAVRIX_PLUGIN_RELATIVE_DIR)}) {
        if (QFileInfo(candidate).isDir())
            return QDir::cleanPath(candidate);
    }
    return QString();
}

void SetProgramFolder(const QString& folder)
{
    programFolderOverride() = folder;
}

QStringList Folders(const QString& home)
{
    QStringList folders{home + QStringLiteral("/Interfaces")};
    const QString program = ProgramFolder();
    // QFileInfo compares locations rather than spelling, so one directory reached by two paths is
    // not searched twice.
    if (!program.isEmpty() && QFileInfo(program) != QFileInfo(folders.first()))
        folders.append(program);
    return folders;
}

QStringList List(const QString& home)
{
    QStringList names;
    for (const QString& folder : Folders(home)) {
        for (const QString& file : modFileHandling::ListFiles(folder + QStringLiteral("/*") + LibrarySuffix)) {
            // Cut at the last dot, "a.b.so" gives "a.b", the name to which FindLibrary adds the
            // suffix again.
            const qsizetype dot = file.lastIndexOf(QLatin1Char('.'));
            if (dot < 0)
                continue;
            const QString name = file.left(dot);
            if (!names.contains(name))
                names.append(name);
        }
    }
    modFileHandling::SortNames(names);
    return names;
}

QString ExpectedClassName(const QString& name)
{
    return name + QStringLiteral(".cls") + name;
}

// The reason is written without a null check and only on failure, so the caller must pass a text
// and judge by the returned pointer.
tavrix::IInterfaceFactory* OpenFactory(const QString& home, const QString& name, QString* reason)
{
    const QString path = FindLibrary(home, name);
    if (path.isEmpty()) {
        *reason = QStringLiteral("no library %1 in %2").arg(name + LibrarySuffix, Folders(home).join(QStringLiteral(" or ")));
        return nullptr;
    }
    // Destroying this local loader does not unload the library, so the returned factory outlives
    // the call. It is the library's one root object, not a new one for each call.
    QPluginLoader loader(path);
    // The metadata is read from the file; nothing of the library runs before it passes.
    const QString problem = MetadataProblem(loader.metaData(), name);
    if (!problem.isEmpty()) {
        *reason = path + QStringLiteral(": ") + problem;
        return nullptr;
    }
    QObject* instance = loader.instance();
    if (!instance) {
        *reason = loader.errorString();
        return nullptr;
    }
    auto* factory = qobject_cast<tavrix::IInterfaceFactory*>(instance);
    if (!factory)
        *reason = path + QStringLiteral(": its plug-in object makes no Tavrix interface");
    return factory;
}

} // namespace modInterfaceHandling
