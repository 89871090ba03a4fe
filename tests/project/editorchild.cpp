#include "common/sessionfixture.h"
// A second editor process for the tests: holds a project's lock, any lock file or
// a recovery autosave until it is killed or its input closes, or saves and autosaves in a
// loop so that the test can kill it at random moments. It reports on stdout with
// one line once its first step is done.

#include "studio/project.h"
#include "projectfixtures.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>

#include <cstdio>
#include <iostream>
#include <memory>

using namespace Studio;

namespace {

void say(const QString& line)
{
    std::cout << line.toStdString() << std::endl;
}

// Blocks until the test closes our input (or kills us).
void waitForEnd()
{
    while (std::getchar() != EOF) {
    }
}

// Opens file for editing, or makes it with `clips` titles when it is missing.
bool openOrCreate(Project& project, const QString& file, int clips)
{
    if (QFileInfo::exists(file))
        return project.load(file) && project.projectSafety().writable();
    QList<QJsonObject> list;
    for (int i = 0; i < clips; ++i)
        list.append(fixtures::textClip(project, QStringLiteral("0"), i * 10, 10));
    return fixtures::addClips(project, list) && project.save(file);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    fixtures::setIdentity();
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    const QString mode = args.at(1);
    const QString file = args.at(2);
    auto project = fixtures::newProject();

    if (mode == QLatin1String("hold")) {
        if (!project->load(file) || !project->projectSafety().writable())
            return 3;
        say(QStringLiteral("locked %1").arg(QCoreApplication::applicationPid()));
        waitForEnd();
        return 0;
    }

    if (mode == QLatin1String("lock")) {
        // Holds any lock file, as another program updating a side file would.
        QLockFile lock(file);
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            return 3;
        say(QStringLiteral("locked %1").arg(QCoreApplication::applicationPid()));
        waitForEnd();
        return 0;
    }

    if (mode == QLatin1String("idle")) {
        // A running editor that has written nothing: only its recovery lock is there.
        say(QStringLiteral("started %1").arg(project->projectFiles().recoveryId()));
        waitForEnd();
        return 0;
    }

    if (mode == QLatin1String("stall-save")) {
        // A save of `file` that is killed half-way: written, never committed.
        QSaveFile output(file);
        if (!output.open(QIODevice::WriteOnly) || output.write("{\"partial\": ") < 0 || !output.flush())
            return 3;
        say(QStringLiteral("writing"));
        waitForEnd();
        return 0;
    }

    if (mode == QLatin1String("crash")) {
        // An unsaved project with one edit, autosaved; then it "crashes" when killed.
        if (!fixtures::addClips(*project, {fixtures::textClip(*project, file, 0, 30)}) || !project->saveRecovery())
            return 3;
        say(QStringLiteral("autosaved %1").arg(project->projectFiles().recoveryId()));
        waitForEnd();
        return 0;
    }

    if (mode == QLatin1String("save-loop") || mode == QLatin1String("autosave-loop")) {
        const bool saving = mode == QLatin1String("save-loop");
        if (!openOrCreate(*project, file, 40))
            return 3;
        // Each round gives the first title the next number, with a length that
        // changes, so a torn file could not pass for a whole one.
        int round = fixtures::firstClipText(project->editSession().document()).section(QLatin1Char(' '), 0, 0).toInt();
        for (bool first = true;; first = false) {
            ++round;
            fixtures::retitleFirstClip(*project, QString::number(round) + QLatin1Char(' ')
                                                     + QString(round % 997, QLatin1Char('x')));
            if (saving ? !project->save() : !project->saveRecovery()) {
                std::cerr << project->messageText().toStdString() << std::endl;
                return 4;
            }
            if (first)
                say(saving ? QStringLiteral("saving") : QStringLiteral("autosaving %1").arg(project->projectFiles().recoveryId()));
        }
    }
    return 2;
}
