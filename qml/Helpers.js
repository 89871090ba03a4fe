.pragma library

// Readers of the plain values the views take from "studio": one rule each, so
// that every view reads a missing or broken value alike.

// The value when it is a finite number, else the fallback: strings and
// booleans do not count, as the compositor's shaders take only numbers.
function finite(value, fallback) {
    return typeof value === "number" && isFinite(value) ? value : fallback
}

// The value read as a number ("2.5" reads 2.5), else the fallback: for a
// missing value, an empty text and anything that reads as no finite number.
function toNumber(value, fallback) {
    const n = Number(value)
    return value === undefined || value === null || value === "" || !isFinite(n) ? fallback : n
}

// The value held inside [low, high]; the lower bound wins when they cross.
function clamp(value, low, high) {
    return Math.max(low, Math.min(high, value))
}
