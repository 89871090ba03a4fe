import QtQuick
import Studio.Compositor
import "Helpers.js" as Helpers

// Everything a clip does to its own pixels except plugins, in one pass of
// grade.frag over its picture: privacy regions, blur and glow, chroma key, the
// colour stages in the clip's order, the alpha stages and the glitch and flash
// transitions. Reads only what it is given; absent values are neutral, so an
// empty `values` and `clipData` pass the picture through unchanged.
ShaderEffect {
    id: effect

    property var values: ({})
    property var clipData: ({})
    property var privacy: []
    property variant source
    property variant matte: whiteImage
    property bool matteUsed: false
    property real contentWidth: width
    property real contentHeight: height
    property variant maskInput: null
    property variant pathMask: maskInput ? maskInput : whiteImage
    property bool pathMaskUsed: false
    property variant lut: lutImage
    property variant curves: curveImage

    // never null, so that every binding below can read members
    readonly property var sampled: values || ({})
    readonly property var entry: clipData || ({})

    // colour stage name to the code grade.frag reads, and the order without "effectOrder"
    readonly property var stageCodes: Tables.gradeStageCodes
    readonly property var defaultOrder: Tables.gradeStageOrder
    // the names in "effectsOff", as a set
    readonly property var off: {
        const names = {}
        const list = entry.effectsOff
        if (Array.isArray(list)) {
            for (const name of list)
                names[String(name)] = true
        }
        return names
    }
    readonly property var stageOrder: orderCodes(entry, off)
    readonly property string lutSource: "image://lut/" + (hasLut ? String(entry.lutId) : "identity")
    readonly property string curveSource: curveUrl(entry.curves)
    readonly property bool hasLut: !!entry.lutId
    readonly property var colorMatch: {
        const list = entry.colorMatch
        if (!Array.isArray(list) || list.length !== 6)
            return null
        for (const v of list) {
            if (typeof v !== "number" || !isFinite(v))
                return null
        }
        return list
    }

    // grade.frag's uniform block, in its order
    property vector4d grade: Qt.vector4d(Helpers.finite(sampled.exposure, 0), Helpers.finite(sampled.contrast, 1),
                                         Helpers.finite(sampled.saturation, 1), Helpers.finite(sampled.temperature, 0))
    property vector4d effects: Qt.vector4d(off.blur ? 0 : Helpers.finite(sampled.blur, 0), off.glow ? 0 : Helpers.finite(sampled.glow, 0),
                                           Helpers.finite(sampled.vignette, 0), Helpers.finite(sampled.invert, 0))
    property vector4d maskParams: Qt.vector4d(off.mask ? 0 : Helpers.finite(sampled.mask, 0), Helpers.finite(sampled.feather, 0),
                                              off.key ? 0 : Helpers.finite(sampled.chroma, 0), 0)
    property color keyColor: entry.keyColor || "#00ff00"
    property vector4d chromaParams: Qt.vector4d(Helpers.finite(sampled.chromaSoftness, 0.12), Helpers.finite(sampled.chromaSpill, 0), 0, 0)
    property vector2d pixelSize: Qt.vector2d(1 / Math.max(1, contentWidth), 1 / Math.max(1, contentHeight))
    property vector4d privacyRect0: regionRect(0)
    property vector4d privacyRect1: regionRect(1)
    property vector4d privacyRect2: regionRect(2)
    property vector4d privacyRect3: regionRect(3)
    property vector4d privacyRect4: regionRect(4)
    property vector4d privacyRect5: regionRect(5)
    property vector4d privacyRect6: regionRect(6)
    property vector4d privacyRect7: regionRect(7)
    property vector4d privacyParam0: regionParam(0)
    property vector4d privacyParam1: regionParam(1)
    property vector4d privacyParam2: regionParam(2)
    property vector4d privacyParam3: regionParam(3)
    property vector4d privacyParam4: regionParam(4)
    property vector4d privacyParam5: regionParam(5)
    property vector4d privacyParam6: regionParam(6)
    property vector4d privacyParam7: regionParam(7)
    property color privacyColor0: regionColor(0)
    property color privacyColor1: regionColor(1)
    property color privacyColor2: regionColor(2)
    property color privacyColor3: regionColor(3)
    property color privacyColor4: regionColor(4)
    property color privacyColor5: regionColor(5)
    property color privacyColor6: regionColor(6)
    property color privacyColor7: regionColor(7)
    property vector4d wipe: Qt.vector4d(Helpers.finite(sampled.wipeA, 0), Helpers.finite(sampled.wipeB, 1), 0.03, Helpers.finite(sampled.wipeDir, 0))
    // the LUT size from the image's width (n² wide); a taller image carries the
    // table's input range below its tiles, and its height tells the shader so
    readonly property int lutSize: Math.max(2, Math.round(Math.sqrt(lutImage.implicitWidth)))
    property vector4d lutParams: Qt.vector4d(lutSize, Helpers.finite(sampled.lutMix, 1), hasLut ? 1 : 0,
                                             lutImage.implicitHeight > lutSize ? lutImage.implicitHeight : 0)
    property vector4d matchScale: colorMatch ? Qt.vector4d(colorMatch[0], colorMatch[1], colorMatch[2], 1)
                                             : Qt.vector4d(1, 1, 1, 0)
    property vector4d matchOffset: colorMatch ? Qt.vector4d(colorMatch[3], colorMatch[4], colorMatch[5], 0)
                                              : Qt.vector4d(0, 0, 0, 0)
    property vector4d matteParams: Qt.vector4d(matteUsed ? 1 : 0,
                                               entry.matteMode === "background" ? 1 : 0, 0, 0)
    property vector4d order0: Qt.vector4d(stageOrder[0], stageOrder[1], stageOrder[2], stageOrder[3])
    property vector4d order1: Qt.vector4d(stageOrder[4], stageOrder[5], stageOrder[6], stageOrder[7])
    property vector4d wheelLift: Qt.vector4d(Helpers.finite(sampled.liftR, 0), Helpers.finite(sampled.liftG, 0), Helpers.finite(sampled.liftB, 0), 0)
    property vector4d wheelGamma: Qt.vector4d(Helpers.finite(sampled.gammaR, 0), Helpers.finite(sampled.gammaG, 0),
                                              Helpers.finite(sampled.gammaB, 0), 0)
    property vector4d wheelGain: Qt.vector4d(Helpers.finite(sampled.gainR, 0), Helpers.finite(sampled.gainG, 0), Helpers.finite(sampled.gainB, 0), 0)
    property vector4d curveParams: Qt.vector4d(entry.curves ? 1 : 0, 0, 0, 0)
    // "pathMask" in "effectsOff" switches the path mask off, although document
    // validation does not admit that name: a valid document always applies its masks
    property vector4d pathMaskParams: Qt.vector4d(pathMaskUsed && !off.pathMask ? 1 : 0, Helpers.finite(sampled.maskFeather, 0),
                                                  entry.maskInvert === true ? 1 : 0, 0)
    property vector4d trans: Qt.vector4d(Helpers.finite(sampled.irisR, 1), Helpers.finite(sampled.clockA, 1), Helpers.finite(sampled.glitch, 0),
                                         Helpers.finite(sampled.flash, 0))

    // The optional parts of grade.frag that would change a pixel of this clip.
    // The rest is left out of the baked variant in use: a software rasteriser
    // pays for switched-off code too.
    readonly property bool lutUsed: hasLut && stageOrder.indexOf(stageCodes.lut) >= 0
    readonly property bool curvesUsed: !!entry.curves && stageOrder.indexOf(stageCodes.curves) >= 0
    readonly property bool colourUsed: {
        if (lutUsed || curvesUsed)
            return true
        const runs = name => stageOrder.indexOf(stageCodes[name]) >= 0
        const moved = (names, neutral) => names.some(name => Helpers.finite(sampled[name], neutral) !== neutral)
        return (runs("match") && colorMatch !== null)
            || (runs("grade") && (moved(["exposure", "temperature"], 0) || moved(["contrast", "saturation"], 1)))
            || (runs("wheels") && moved(["liftR", "liftG", "liftB", "gammaR", "gammaG", "gammaB", "gainR", "gainG", "gainB"], 0))
            || (runs("invert") && moved(["invert"], 0))
            || (runs("vignette") && moved(["vignette"], 0))
    }
    readonly property bool privacyUsed: {
        for (let i = 0; i < 8; ++i) {
            const r = region(i)
            if (r && Helpers.finite(r.style, 0) >= 0.5 && Helpers.finite(r.w, 0) > 0 && Helpers.finite(r.h, 0) > 0)
                return true
        }
        return false
    }
    // "grade.frag.qsb" has every part, "grade-<parts>.frag.qsb" the parts
    // named (c colour stages, l LUT, k curves, p privacy), "grade-base" none
    readonly property string shaderParts: (colourUsed ? "c" : "") + (lutUsed ? "l" : "") + (curvesUsed ? "k" : "")
                                          + (privacyUsed ? "p" : "")
    // the shape mask grade.frag draws: 1 a circle, 2 a rectangle, else none
    readonly property real maskShape: Math.floor(maskParams.x + 0.5)
    // True when the pass would give back every pixel as it came: no optional
    // part, and every stage of grade-base at a value at which it does nothing
    // (no blur or glow, key, shape mask, path mask, matte, wipe, iris, clock,
    // glitch or flash). A layer then draws its picture without the pass.
    readonly property bool identity: shaderParts === "" && effects.x <= 0.01 && effects.y <= 0.01
                                     && maskParams.z <= 0 && maskShape !== 1 && maskShape !== 2
                                     && pathMaskParams.x <= 0.5 && matteParams.x <= 0.5 && wipe.x <= 0 && wipe.y >= 1
                                     && trans.x >= 0.999 && trans.y >= 0.999 && trans.z <= 0.001 && trans.w <= 0.001

    fragmentShader: shaderParts === "clkp" ? "qrc:/shaders/grade.frag.qsb"
                                           : "qrc:/shaders/grade-" + (shaderParts || "base") + ".frag.qsb"

    // The eight stage codes: the entry's "effectOrder" when it is a non-empty
    // list (a stage it leaves out does not run), else the default order;
    // unknown names, switched-off names and repeats dropped; 0 after the last.
    function orderCodes(entry, switchedOff) {
        const given = entry ? entry.effectOrder : undefined
        const names = Array.isArray(given) && given.length > 0 ? given : defaultOrder
        const codes = []
        for (const item of names) {
            const name = String(item)
            if (!stageCodes.hasOwnProperty(name) || switchedOff[name])
                continue
            const code = stageCodes[name]
            if (codes.indexOf(code) < 0 && codes.length < 8)
                codes.push(code)
        }
        while (codes.length < 8)
            codes.push(0)
        return codes
    }

    // "image://lut/curve:" and the master, red, green and blue points, each
    // "x,y" with 4 decimals; the identity when no channel has a point.
    function curveUrl(curveSet) {
        if (!curveSet || typeof curveSet !== "object")
            return "image://lut/curve:identity"
        const channels = []
        let any = false
        for (const name of ["master", "red", "green", "blue"]) {
            const points = Array.isArray(curveSet[name]) ? curveSet[name] : []
            const parts = []
            for (const p of points) {
                if (!Array.isArray(p) || p.length !== 2 || typeof p[0] !== "number" || typeof p[1] !== "number")
                    continue
                parts.push(p[0].toFixed(4), p[1].toFixed(4))
            }
            any = any || parts.length > 0
            channels.push(parts.join(","))
        }
        return any ? "image://lut/curve:" + channels.join("/") : "image://lut/curve:identity"
    }

    function region(i) {
        return Array.isArray(privacy) && i < privacy.length && privacy[i] ? privacy[i] : null
    }

    function regionRect(i) {
        const r = region(i)
        return r ? Qt.vector4d(Helpers.finite(r.x, 0), Helpers.finite(r.y, 0), Helpers.finite(r.w, 0), Helpers.finite(r.h, 0)) : Qt.vector4d(0, 0, 0, 0)
    }

    function regionParam(i) {
        const r = region(i)
        return r ? Qt.vector4d(Helpers.finite(r.style, 0), Helpers.finite(r.shape, 0), Helpers.finite(r.strength, 0), Helpers.finite(r.feather, 0))
                 : Qt.vector4d(0, 0, 0, 0)
    }

    function regionColor(i) {
        const r = region(i)
        return r && r.color ? r.color : "#000000"
    }

    // The sampled textures, loaded synchronously so that no frame is drawn
    // without them; hidden, only their textures are used.
    Image {
        id: lutImage
        width: 1
        height: 1
        opacity: 0
        source: effect.lutSource
        asynchronous: false
        cache: true
        smooth: true
    }

    Image {
        id: curveImage
        width: 1
        height: 1
        opacity: 0
        source: effect.curveSource
        asynchronous: false
        cache: true
        smooth: true
    }

    Image {
        id: whiteImage
        width: 1
        height: 1
        opacity: 0
        source: "image://lut/white"
        cache: true
    }
}
