// How much memory the page's workers and the decks they post may take together, and how many
// workers share it.
const MIB = 1024 * 1024;
const GIB = 1024 * MIB;
// At most this much, whatever the device: crafted files cannot take the tab past it.
const BUDGET_CAP = GIB;
// The part of the device's memory (navigator.deviceMemory, in GiB) that the page takes.
const DEVICE_PART = 1 / 4;
// Where the browser does not say how much memory the device has.
const UNKNOWN_DEVICE_BUDGET = 512 * MIB;
const POOL_CAP = 8;
// Each worker's share of the budget is at least this, so that a share holds a fresh worker
// and ordinary replays.
const SHARE_FLOOR = 64 * MIB;

export function memoryBudget(deviceMemory) {
    if (!(deviceMemory > 0)) {
        return UNKNOWN_DEVICE_BUDGET;
    }
    return Math.min(BUDGET_CAP, Math.floor(deviceMemory * GIB * DEVICE_PART));
}

export function poolSize(hardwareConcurrency, budget) {
    const cores = hardwareConcurrency > 0 ? hardwareConcurrency : 1;
    return Math.max(1, Math.min(cores, POOL_CAP, Math.floor(budget / SHARE_FLOOR)));
}
