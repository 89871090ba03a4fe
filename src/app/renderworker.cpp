/*
 * Sets up the process that renders an export job without the editor. prepareWorkerPlatform() has
 * to run before the application object exists, as it may change the environment and the arguments
 * that object reads. Its answer is passed to runRenderWorker(), which bundles it with a project
 * factory and hands both to renderJob().
 */
#include "app/renderworker.h"

#include "app/version.h"
#include "platform/forkedcheck.h"
#include "studio/project.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <cstring>

namespace Studio {
namespace {

// Exit code of the check when the platform starts but gives no usable OpenGL context; other
// nonzero answers are treated as a platform that does not start.
constexpr int kNoOpenGl = 3;

// The job's project: a Project of its own over the worker's media store.
class WorkerProject : public RenderProject
{
public:
    explicit WorkerProject(std::shared_ptr<MediaStore> store)
        : project(std::move(store))
    {
    }

    QJsonObject document() const override { return project.editSession().document(); }
    int duration() const override { return project.duration(); }
    double fps() const override { return project.fps(); }
    void setFrame(int frame) override { project.setFrame(frame); }
    void setHighPrecision(bool enabled) override { project.setRenderHighPrecision(enabled); }
    QObject* contextObject() override { return &project; }

    Project project;
};

// The position of "-platform" among the arguments, or -1.
int platformArgument(int argc, char** argv)
{
    // Stops one short of the end, so a match always has a value after it and both can be removed
    // together.
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0)
            return i;
    }
    return -1;
}

} // namespace

bool prepareWorkerPlatform(int& argc, char** argv)
{
    const bool given = qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || platformArgument(argc, argv) >= 0;
    const bool display = !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    if (!given && !display) {
        // Set through the environment, so the forked check and the later application object both
        // pick it up.
        qputenv("QT_QPA_PLATFORM", "eglfs");
        qputenv("QT_QPA_EGLFS_INTEGRATION", "none");
        qputenv("EGL_PLATFORM", "surfaceless");
        qputenv("QT_QPA_EGLFS_FB", "/dev/null");
    }

    const int answer = platform::exitCodeOfForkedCheck(
        [&argc, argv] {
            QGuiApplication application(argc, argv);
            QOpenGLContext context;
            if (!context.create())
                return kNoOpenGl;
            QOffscreenSurface surface;
            // The surface takes the format the context really got, since makeCurrent() needs the
            // two to be compatible.
            surface.setFormat(context.format());
            surface.create();
            return context.makeCurrent(&surface) ? 0 : kNoOpenGl;
        },
        30000);
    if (answer == 0)
        return true;
    if (answer != kNoOpenGl) {
        // The platform does not start: the job still ends with a status.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const int at = platformArgument(argc, argv);
        if (at >= 0) {
            // Closes the gap, including the null after the last argument. With "worker -platform
            // xcb job", argc 4 and at 1, "job" moves to 1, the null to 2, and argc becomes 2.
            for (int i = at; i + 2 <= argc; ++i)
                argv[i] = argv[i + 2];
            argc -= 2;
        }
    }
    return false;
}

RenderWorkerServices renderWorkerServices(bool gpuAvailable)
{
    RenderWorkerServices services;
    services.gpuAvailable = gpuAvailable;
    services.version = QStringLiteral(STUDIO_VERSION);
    // Tests shorten the encoder's finishing limit; it never grows.
    bool ok = false;
    // A value that is unset, not a number, zero or negative leaves the default in place.
    const int limit = qEnvironmentVariableIntValue("STUDIO_ENCODER_FINISH_LIMIT_MS", &ok);
    if (ok && limit > 0 && limit < services.encoderFinishLimitMs)
        services.encoderFinishLimitMs = limit;
    services.makeProject = [](std::shared_ptr<MediaStore> store, const QJsonObject& document,
                              const QString& baseFolder, QString* error) -> std::unique_ptr<RenderProject> {
        auto worker = std::make_unique<WorkerProject>(std::move(store));
        // When the document is not adopted, the half-made project is destroyed and the caller gets
        // null.
        if (!worker->project.projectFiles().adoptDocument(document, baseFolder, error))
            return nullptr;
        return worker;
    };
    return services;
}

int runRenderWorker(const QString& jobFolder, bool gpuAvailable)
{
    return renderJob(jobFolder, renderWorkerServices(gpuAvailable));
}

} // namespace Studio
