#pragma once
// The fonts diagrams draw their titles and labels with. Diagrams name the faces of the platform
// they were drawn on ("HelveticaNeue"); Debian has metric-compatible faces, which are put in
// their place once for the process (Nimbus Sans, then Nimbus Sans L, Helvetica, Arial), so that
// texts keep the width the design gave them.
//
// GUI thread (fonts need the application object); the substitution itself is installed once,
// under a lock, on first use.

#include <QFont>
#include <QString>

namespace kit {

// The face diagrams name for their texts.
inline const QString kDiagramFontFamily = QStringLiteral("HelveticaNeue");

// Installs the substitutions (idempotent; every diagramFont call does it).
void installFontSubstitutions();

// `family` at `pixelSize` design units, unhinted, so that the layout scales with the diagram
// instead of snapping to device pixels.
QFont diagramFont(const QString& family, int pixelSize);

}  // namespace kit
