.pragma library

// Times typed and shown by the analysis dialogs: minutes, ":", seconds with
// three decimals ("1:30.500").

// The seconds a text names, or NaN: trimmed, exactly one ":" with digits only
// before it, and after it one or two digits with an optional fraction, below 60.
function parse(text) {
    const match = /^([0-9]+):([0-9]{1,2}(\.[0-9]+)?)$/.exec(String(text).trim())
    if (!match)
        return NaN
    const seconds = Number(match[2])
    if (!(seconds < 60))
        return NaN
    return Number(match[1]) * 60 + seconds
}

// Whole minutes, ":", the rest padded to six characters ("0:05.000"). Rounded
// to the millisecond first, so 59.9996 s reads 1:00.000 and not 0:60.000.
function format(seconds) {
    const millis = Math.round(Math.max(0, Number(seconds) || 0) * 1000)
    const minutes = Math.floor(millis / 60000)
    const rest = ((millis - minutes * 60000) / 1000).toFixed(3)
    return minutes + ":" + ("000000" + rest).slice(-6)
}
