#pragma once

// Layer parenting: the 2D transform record and the document rule for the
// "parentBinding" records of one composition. Pure: no project header.

#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QVariantMap>

namespace Studio {

// A 2D similarity transform: translation, a scale factor, rotation in degrees.
struct Transform2D {
    double x = 0;
    double y = 0;
    double scale = 1;
    double rotation = 0;
};

// Longest parent chain above one clip.
constexpr int kMaxParentChain = 16;

// All four values finite and at most 1e9 in magnitude; the sign and size of the
// scale are the caller's concern.
bool isValidTransform(const Transform2D& transform);

// The transform that applies b first and then a.
Transform2D composeTransforms(const Transform2D& a, const Transform2D& b);
// The inverse of t; t's scale must not be zero.
Transform2D invertTransform(const Transform2D& t);
// "x", "y" (default 0), "scale" (default 1) and "rotation" (default 0) of a
// clip sample or a binding's reference.
Transform2D transformFromMap(const QVariantMap& map);

// A clip that can be a parent or a child: a non-empty "type" other than
// "audio" and "adjustment".
bool isParentableType(const QJsonObject& clip);

// The "clipId" of the clip's "parentBinding"; empty for an unbound clip.
QString parentClipId(const QJsonObject& clip);

// Checks every clip of the composition that has "parentBinding": parentable
// child and parent in the same composition, a numeric, valid reference, and a
// chain without cycles of at most 16 parents. On the first fault writes its
// message (when error is not null) and returns false.
bool validateParentBindings(const QJsonObject& composition, QString* error);

// Points the clip's binding at the copy of its parent when oldToNew (old clip
// id to the id of its copy) holds the parent; otherwise, and for a clip without
// a binding, nothing changes. The reference stays as it is.
void remapParentBinding(QJsonObject& clip, const QHash<QString, QString>& oldToNew);

} // namespace Studio
