import QtQuick

// pending: the asset panel (assets, effects, compositions, transcript, scopes);
// until it is built the panel says so and changes nothing.
Rectangle {
    color: "#131823"

    // 0 assets, 1 effects, 2 compositions, 3 transcript, 4 scopes.
    property int page: 0
    // The program monitor's scene, which the scopes analyse.
    property var scopeTarget: null

    signal importRequested()
    signal sourceRequested(string assetId)
    signal relinkRequested(string assetId)

    PendingNote {
        heading: "プロジェクト"
    }
}
