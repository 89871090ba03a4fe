#pragma once

#include "document/lookups.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace Studio {

// The four hooks that start-up fills right after making the project and empties
// when the event loop has ended. An empty hook is never called.
struct ProjectHooks {
    // Asks for a local working copy of an asset's file.
    std::function<void(const QString& assetId, const QString& filePath)> assetFileHook;
    // Starts a person matte of a clip; empty when started, else the message shown.
    std::function<QString(const QString& clipId)> matteRequestHook;
    // Faces with mosaics over a time range.
    std::function<QString(const QString& clipId, double startSeconds, double endSeconds)> trackingAnalysisHook;
    // The state of the tracking controller.
    std::function<QJsonObject()> trackingStatusHook;
};

// What a kept change touched. Each flag becomes one published signal of the
// project; a change that edited the document carries all of them.
enum ChangeFlag : unsigned {
    ProjectChanged = 1u << 0,   // "changed": anything the project's readers show
    SelectionChanged = 1u << 1, // "selectionChanged"
    FrameChanged = 1u << 2,     // "frameChanged"
    DocumentEdited = 1u << 3,   // the document itself changed and the revision rose
};
using Changes = unsigned;

// The open project without QML: the document, the selection, the current
// composition, the playhead, the undo and redo stacks, the revision and the
// dirty flag, and the one transaction through which all of them change.
//
// The mutation contract: every change runs through change(). It snapshots the
// state, runs the edit, validates the whole document (unless the caller says
// the change cannot make it invalid), and then either keeps the change and
// reports it once to the floor above, or restores everything exactly as it was
// and reports nothing but the refusal's message. Observers never see a
// document that was refused. Operations that return a success flag have
// changed nothing when they return false.
class EditSession
{
public:
    // One undo or redo entry. Copies share the document until one side changes.
    struct Snapshot {
        QJsonObject document;
        QString selectedId;
        QString currentComposition;
    };

    // What the session needs from the floors above; filled once by the owner.
    // An empty entry is never called.
    struct Services {
        // Playback stops before the document or the shown composition is replaced.
        std::function<void()> stopPlayback;
        // The document's media are registered anew; reset drops everything first.
        std::function<void(bool reset)> registerMedia;
        // A kept change, reported once with everything it touched.
        std::function<void(Changes)> changed;
        std::function<void()> messageChanged;
    };

    enum class Check {
        Validate, // the change is kept only when the whole document stays valid
        Trusted,  // the change cannot make the document invalid
    };

    EditSession();
    EditSession(const EditSession&) = delete;
    EditSession& operator=(const EditSession&) = delete;

    void setServices(Services services);
    // Results a subsystem stores without an undo step of their own: carry
    // brings them from the document being replaced into the one undo or redo
    // restores. One carry per session; empty for none.
    using RestoreCarry = std::function<void(const QJsonObject& replaced, QJsonObject& restored)>;
    void setRestoreCarry(RestoreCarry carry);

    // ------------------------------------------------------------- reading
    const QJsonObject& document() const { return current.document; }
    // The composition under id, or the current one for an empty id; empty when none.
    QJsonObject composition(const QString& id = {}) const;
    const QString& currentComposition() const { return current.currentComposition; }
    const QString& selectedId() const { return current.selectedId; }
    // Further selected clips besides the primary one, as stored.
    const QStringList& furtherSelectedIds() const { return current.furtherSelectedIds; }
    // The selection as QML sees it: the primary clip first, then the others,
    // each once and only when the current composition holds it.
    QStringList selectedIds() const;
    QJsonObject selectedClip() const;
    const QString& filePath() const { return current.filePath; }
    const QString& message() const { return currentMessage; }
    bool isDirty() const { return current.dirty; }
    int revision() const { return current.revision; }
    // Rises on every kept change and every refusal, never falls: a cache of
    // anything derived from the document compares it.
    quint64 stateStamp() const { return stamp; }
    int frame() const { return current.frame; }
    int documentGeneration() const { return current.documentGeneration; }
    const QList<Snapshot>& undoStack() const { return current.undoStack; }
    const QList<Snapshot>& redoStack() const { return current.redoStack; }
    bool canUndo() const { return !current.undoStack.isEmpty(); }
    bool canRedo() const { return !current.redoStack.isEmpty(); }
    bool linkedEditing() const { return linkedEditingOn; }
    double fps() const;
    int duration() const;
    int canvasWidth() const;
    int canvasHeight() const;
    bool inChange() const { return !levels.empty(); }

    ProjectHooks& hooks() { return projectHooks; }
    const ProjectHooks& hooks() const { return projectHooks; }

    // ------------------------------------------------- the one transaction
    // Runs edit as one change. Inside it, the edit uses the calls below. Nested
    // changes are parts of the outer one: a refused inner change restores what
    // it did and the outer one goes on; only the outermost reports.
    bool change(const std::function<void()>& edit, Check check = Check::Validate);
    bool commitEdit(const std::function<void()>& edit) { return change(edit, Check::Validate); }

    // --- inside a change only
    // Records the current state as an undo entry (at most 100 are kept) and
    // empties the redo stack.
    void pushUndo();
    // The document for writing.
    QJsonObject& editDocument();
    void setDocument(QJsonObject document);
    // Writes composition back as the current one, with its length from its clips.
    void storeComposition(QJsonObject composition);
    void setSelection(QString primary, QStringList further = {});
    void setCurrentComposition(QString id);
    void setPlayhead(int frame);
    void setFilePath(QString path);
    void setDirty(bool dirty);
    // The document changed: the revision rises (once per change), the project
    // is dirty, and every published reader is told.
    void markChanged();
    // Tells the readers behind the flags without a new revision.
    void touch(Changes changes);
    // A document replaced the open one: the generation rises, so background
    // results for the old one are not applied.
    void beginNewDocument();
    // Empties the undo and redo stacks: a loaded document starts a new history.
    void clearHistory();
    // The revision rises and the readers are told, without the reactions to an
    // edit of the document.
    void markRevised();
    // The change in progress is refused whatever the check says: everything it
    // did is restored and message is what the user is told. For an edit made
    // of several steps that must stand or fall together.
    void refuse(QString message);
    // Asks the floors above to stop playback / to register the document's media.
    void stopPlayback();
    void registerMedia(bool reset);
    // Applies rewrite to the document and to every undo and redo entry, so that
    // neither can bring back what it removed. No undo entry, no validation.
    void rewriteHistory(const std::function<bool(QJsonObject&)>& rewrite);

    // ------------------------------------------------------ operations
    // Changes one clip of the current composition; with linked editing a timing
    // edit moves its linked partner too. With withUndo it is its own validated
    // transaction; without it the clip is stored as part of an outer change.
    void editClip(const QString& clipId, const std::function<void(QJsonObject&)>& edit, bool withUndo);
    void undo();
    void redo();
    void restoreSnapshot(const Snapshot& snapshot);
    void configure(int width, int height, int fpsNum, int fpsDen);
    void openComposition(const QString& id);
    void select(const QString& id);
    void setFrame(int value);
    // False when the value was already set.
    bool setLinkedEditing(bool enabled);
    // ids and, while linked editing is on, their partners in the current composition.
    QStringList withLinkedClips(const QStringList& ids) const;
    // A new clip of type at the playhead, five seconds long, with every default.
    QJsonObject newClip(const QString& type) const;

    // Sets the message for the user; told also for a repeated text.
    void notify(QString text);
    void clearMessage();

private:
    // Everything a refused change gives back.
    struct State {
        QJsonObject document;
        QString currentComposition;
        QString selectedId;
        QStringList furtherSelectedIds;
        QString filePath;
        QList<Snapshot> undoStack;
        QList<Snapshot> redoStack;
        int revision = 0;
        int frame = 0;
        int documentGeneration = 0;
        bool dirty = false;
    };
    struct Level {
        State saved;
        Changes changesBefore = 0;
        bool revisedBefore = false;
        bool refused = false;
        QString refusal;
    };

    void requireChange(const char* operation) const;
    void raiseRevision();

    State current;
    QString currentMessage;
    bool linkedEditingOn = true;
    ProjectHooks projectHooks;
    Services services;
    RestoreCarry restoreCarry;

    // open changes, outermost first, and what they touched so far
    std::vector<Level> levels;
    Changes pending = 0;
    bool revised = false;
    quint64 stamp = 0;
    // the current composition's length, worked out again on every store
    CompositionLength compositionLength;
    // where editClip found its clip the last time
    int clipIndexHint = -1;
};

} // namespace Studio
