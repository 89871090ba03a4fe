import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt.labs.platform as Platform

// The export settings: preset, format, range, quality, encoder, motion blur,
// loudness and the vertical companion. OK asks for the destination; the
// chosen file goes to exportTo, which writes subtitles at once or queues the
// export. The dialog keeps no export state beyond its controls.
Dialog {
    id: dialog
    objectName: "exportDialog"
    title: "書き出し"
    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(580, (Overlay.overlay ? Overlay.overlay.width : 620) - 40)
    height: Math.min(implicitHeight, (Overlay.overlay ? Overlay.overlay.height : 760) - 40)
    standardButtons: Dialog.Ok | Dialog.Cancel

    readonly property var presets: [
        { text: "現在の設定（" + studio.canvasWidth + " × " + studio.canvasHeight + "）", short: 0,
          quality: "standard", loudnorm: false },
        { text: "YouTube（1080p・高画質・納品設定の音量補正）", short: 1080, quality: "high", loudnorm: true },
        { text: "YouTube 4K（2160p・高画質・納品設定の音量補正）", short: 2160, quality: "high", loudnorm: true },
        { text: "X / Instagram（720p・標準・納品設定の音量補正）", short: 720, quality: "standard", loudnorm: true },
        { text: "軽量（720p・ファイルサイズ優先）", short: 720, quality: "small", loudnorm: false },
        { text: "マスター（現在の解像度・最高画質・音量はそのまま）", short: 0, quality: "high", loudnorm: false }
    ]
    readonly property var formats: [
        { text: "動画（MP4）", word: "mp4" },
        { text: "音声（WAV）", word: "wav" },
        { text: "音声（M4A）", word: "m4a" },
        { text: "字幕（SRT）", word: "srt" },
        { text: "ProRes 422 HQ（MOV・編集用）", word: "prores" },
        { text: "ProRes 4444（MOV・透過）", word: "prores4444" },
        { text: "DNxHR HQ（MOV・編集用）", word: "dnxhr" },
        { text: "PNG連番（透過）", word: "png" }
    ]
    readonly property string format: formats[formatBox.currentIndex].word
    readonly property bool movieOrFrames: ["prores", "prores4444", "dnxhr", "png"].indexOf(format) >= 0
    readonly property bool verticalOffered: studio.canvasWidth > studio.canvasHeight && format === "mp4"
                                            && rangeBox.currentIndex === 0
    readonly property var outputSize: presetSize(presetBox.currentIndex)

    // The output size of a preset: 0 × 0 keeps the canvas; otherwise the
    // shorter side becomes the preset's, both sides even.
    function presetSize(index) {
        const preset = presets[index]
        const shorter = Math.min(studio.canvasWidth, studio.canvasHeight)
        if (preset.short === 0 || preset.short === shorter)
            return { width: 0, height: 0 }
        const k = preset.short / shorter
        return { width: Math.max(64, Math.round(studio.canvasWidth * k / 2) * 2),
                 height: Math.max(64, Math.round(studio.canvasHeight * k / 2) * 2) }
    }
    function choosePreset(index) {
        presetBox.currentIndex = index
        qualityBox.currentIndex = Math.max(0, qualityBox.indexOfValue(presets[index].quality))
        loudnessBox.checked = presets[index].loudnorm
    }
    // The first and last frame of the chosen range.
    function rangeFrames() {
        if (rangeBox.currentIndex === 0)
            return { start: 0, end: studio.duration }
        if (rangeBox.currentIndex === 1) {
            let start = 2147483647
            let end = 0
            const selected = studio.selectedIds
            for (const clip of studio.clips) {
                if (selected.indexOf(clip.id) < 0)
                    continue
                start = Math.min(start, clip.start)
                end = Math.max(end, clip.start + clip.duration)
            }
            return { start: start, end: end }
        }
        return { start: Math.round(Number(startField.text || 0) * studio.fps),
                 end: Math.round(Number(endField.text || 0) * studio.fps) }
    }
    // What queueExport is given for the chosen file.
    function exportOptions(file) {
        const range = rangeFrames()
        return {
            "file": String(file),
            "format": format,
            "depth": depthBox.visible && depthBox.checked ? 10 : 8,
            "range": rangeBox.currentIndex === 0 ? "all" : "custom",
            "start": range.start,
            "end": range.end,
            "encoder": encoderBox.currentValue,
            "quality": qualityBox.currentValue,
            "loudnorm": loudnessBox.checked,
            "width": format === "mp4" ? outputSize.width : 0,
            "height": format === "mp4" ? outputSize.height : 0,
            "vertical": verticalBox.visible && verticalBox.checked
        }
    }
    // The destination was chosen: subtitles are written at once, everything
    // else is queued after the motion blur settings were stored.
    function exportTo(file) {
        const range = rangeFrames()
        if (format === "srt")
            return studio.exportSubtitles(String(file), range.start, range.end)
        if (blurSettings.visible && !studio.setMotionBlur(blurSettings.options()))
            return false
        return studio.queueExport(exportOptions(file))
    }

    onAboutToShow: {
        choosePreset(presetBox.currentIndex)
        blurSettings.load(studio.motionBlur)
        endField.text = (studio.duration / studio.fps).toFixed(3)
    }
    onAccepted: destination.open()

    ScrollView {
        id: scroller
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        ColumnLayout {
            width: scroller.availableWidth
            spacing: 12

            Label {
                objectName: "exportSummary"
                color: "#a4b0c4"
                text: "現在のシーケンス  " + studio.timecode(studio.duration) + "   ·   " + studio.fps.toFixed(2) + " fps"
            }

            Label { text: "形式" }
            ComboBox {
                id: formatBox
                objectName: "exportFormat"
                Layout.fillWidth: true
                textRole: "text"
                valueRole: "word"
                model: dialog.formats
            }

            Label { text: "範囲" }
            ComboBox {
                id: rangeBox
                objectName: "exportRange"
                Layout.fillWidth: true
                model: ["シーケンス全体", "選択クリップの範囲", "開始・終了を指定"]
            }
            RowLayout {
                objectName: "exportCustomRange"
                visible: rangeBox.currentIndex === 2
                spacing: 8
                Label { text: "開始（秒）" }
                TextField {
                    id: startField
                    objectName: "exportStart"
                    text: "0"
                    validator: RegularExpressionValidator { regularExpression: /[0-9]*\.?[0-9]*/ }
                }
                Label { text: "終了（秒）" }
                TextField {
                    id: endField
                    objectName: "exportEnd"
                    text: "1"
                    validator: RegularExpressionValidator { regularExpression: /[0-9]*\.?[0-9]*/ }
                }
            }

            ColumnLayout {
                objectName: "exportVideoOptions"
                visible: dialog.format === "mp4"
                Layout.fillWidth: true
                spacing: 8

                Label { text: "プリセット" }
                ComboBox {
                    id: presetBox
                    objectName: "exportPreset"
                    Layout.fillWidth: true
                    textRole: "text"
                    model: dialog.presets
                    onActivated: index => dialog.choosePreset(index)
                }
                Label {
                    objectName: "exportOutputSize"
                    color: "#8ee2cb"
                    font.pixelSize: 12
                    text: "出力  " + (dialog.outputSize.width > 0
                                      ? dialog.outputSize.width + " × " + dialog.outputSize.height
                                      : studio.canvasWidth + " × " + studio.canvasHeight)
                }
                Label { text: "画質" }
                ComboBox {
                    id: qualityBox
                    objectName: "exportQuality"
                    Layout.fillWidth: true
                    textRole: "text"
                    valueRole: "word"
                    currentIndex: 1
                    model: [
                        { text: "高画質（ファイル大）", word: "high" },
                        { text: "標準", word: "standard" },
                        { text: "小さめ（ファイル小）", word: "small" }
                    ]
                }
                Label { text: "エンコーダー" }
                ComboBox {
                    id: encoderBox
                    objectName: "exportEncoder"
                    Layout.fillWidth: true
                    textRole: "text"
                    valueRole: "word"
                    model: [
                        { text: "自動選択（GPU優先）", word: "auto" },
                        { text: "NVIDIA NVENC / H.264", word: "h264_nvenc" },
                        { text: "Intel Quick Sync / H.264", word: "h264_qsv" },
                        { text: "AMD AMF / H.264", word: "h264_amf" },
                        { text: "CPU / OpenH264", word: "libopenh264" },
                        { text: "CPU / H.264（libx264）", word: "libx264" },
                        { text: "CPU / MPEG-4", word: "mpeg4" }
                    ]
                }
            }

            Label {
                objectName: "exportFormatNote"
                visible: dialog.movieOrFrames
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: "#8a94a8"
                font.pixelSize: 12
                text: dialog.format === "png"
                      ? "指定した名前のフォルダーに1コマずつPNG（透過付き）で保存します。音声は含みません（必要なら音声（WAV）も書き出してください）。"
                      : dialog.format === "prores4444"
                        ? "背景を透明にして書き出します。Premiere・After Effects・DaVinci Resolve で重ねて使えます。"
                        : "画質を落とさずに他の編集ソフトで読み込むための形式です。ファイルは大きくなります。"
            }
            CheckBox {
                id: depthBox
                objectName: "exportDepth"
                visible: dialog.movieOrFrames
                checked: true
                text: "10bit（高い階調）で書き出す"
            }

            MotionBlurSettings {
                id: blurSettings
                objectName: "exportMotionBlur"
                visible: dialog.format === "mp4" || dialog.movieOrFrames
                Layout.fillWidth: true
            }

            CheckBox {
                id: loudnessBox
                objectName: "exportLoudness"
                visible: dialog.format !== "srt" && dialog.format !== "png"
                text: "実測2パスで音量をそろえる（" + studio.audioDelivery.integrated + " LUFS・納品設定）"
            }

            CheckBox {
                id: verticalBox
                objectName: "exportVertical"
                visible: dialog.verticalOffered
                text: "縦型版（1080 × 1920・顔を追って切り抜き）も書き出す"
            }
            Label {
                objectName: "exportVerticalNote"
                visible: verticalBox.visible && verticalBox.checked
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: "#8797b1"
                font.pixelSize: 11
                text: "縦型版は同じフォルダに「（ファイル名）_縦型.mp4」で保存します。顔を追うには、先に「シーケンス ＞ ショート動画を作成…」で顔を解析してください（未解析なら中央で切り抜きます）。"
            }

            Label {
                objectName: "exportClosingNote"
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                color: "#8797b1"
                font.pixelSize: 11
                text: dialog.format === "srt"
                      ? "表示中のテロップをSRT字幕として保存します。指定範囲の先頭が字幕の0秒になります。"
                      : "書き出しはキューに追加され、順番に処理します。書き出し中も編集を続けられます。"
            }
        }
    }

    StudioFileDialog {
        id: destination
        objectName: "exportDestination"
        kind: "export"
        title: "書き出し先"
        fileMode: Platform.FileDialog.SaveFile
        readonly property var filters: ({
            "mp4": ["MP4 (*.mp4)", "mp4"], "wav": ["WAV (*.wav)", "wav"], "m4a": ["M4A (*.m4a)", "m4a"],
            "srt": ["SRT (*.srt)", "srt"], "prores": ["QuickTime (*.mov)", "mov"],
            "prores4444": ["QuickTime (*.mov)", "mov"], "dnxhr": ["QuickTime (*.mov)", "mov"],
            "png": ["PNG連番のフォルダー名 (*.png)", "png"]
        })
        nameFilters: [filters[dialog.format][0]]
        defaultSuffix: filters[dialog.format][1]
        onAccepted: dialog.exportTo(file)
    }
}
