// What "Your learning time" shows, from the program's history of accepted seconds per local day
// and the seconds still waiting to upload. Pure functions of their arguments, so the section
// draws the same thing for the same data.

// The local calendar day of a time, "YYYY-MM-DD", as the program names its history days.
export function localDate(ms) {
    const d = new Date(ms);
    const pad = (n) => String(n).padStart(2, '0');
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

// Midnight of the local day `days` before the one of `ms` (calendar days, so a change of summer
// time on the way does not shift them).
function dayStart(ms, daysBefore = 0) {
    const d = new Date(ms);
    return new Date(d.getFullYear(), d.getMonth(), d.getDate() - daysBefore).getTime();
}

// Waiting seconds per local day of each held session's start. The held record may lag behind the
// program's count (an upload whose answer never came, time recorded on platform pages since the
// page loaded it): what the program counts beyond it is waiting today.
function waitingByDay(history, held, nowMs) {
    const byDay = new Map();
    let heldTotal = 0;
    for (const session of held?.sessions ?? []) {
        const seconds = session.duration || 0;
        if (seconds <= 0) continue;
        const day = localDate(session.start_time * 1000);
        byDay.set(day, (byDay.get(day) ?? 0) + seconds);
        heldTotal += seconds;
    }
    const beyond = Math.max(0, (history?.pending_seconds ?? 0) - heldTotal);
    if (beyond > 0) {
        const today = localDate(nowMs);
        byDay.set(today, (byDay.get(today) ?? 0) + beyond);
    }
    return byDay;
}

// The last seven days, oldest first, each with its accepted and waiting seconds; today's and this
// week's (from Monday) totals; and the largest day, for the chart's scale.
export function learningSummary(history, held, nowMs) {
    const accepted = new Map((history?.days ?? []).map((day) => [day.date, day.seconds]));
    const waiting = waitingByDay(history, held, nowMs);
    const day = (ms) => {
        const date = localDate(ms);
        return { date, ms, accepted: accepted.get(date) ?? 0, waiting: waiting.get(date) ?? 0 };
    };
    const days = [];
    for (let back = 6; back >= 0; back -= 1) days.push(day(dayStart(nowMs, back)));

    const weekday = (new Date(nowMs).getDay() + 6) % 7; // Monday 0 ... Sunday 6
    let week = 0;
    for (let back = 0; back <= weekday; back += 1) {
        const d = day(dayStart(nowMs, back));
        week += d.accepted + d.waiting;
    }
    const today = days[days.length - 1];
    return {
        days,
        today: today.accepted + today.waiting,
        week,
        largest: Math.max(0, ...days.map((d) => d.accepted + d.waiting)),
        empty: days.every((d) => d.accepted + d.waiting === 0) && (history?.days ?? []).length === 0,
    };
}

// "2h 05m", "12m", "40s": learning time as a learner counts it.
export function learningDuration(totalSeconds) {
    const seconds = Math.max(0, Math.floor(Number(totalSeconds) || 0));
    const h = Math.floor(seconds / 3600);
    const m = Math.floor((seconds % 3600) / 60);
    if (h > 0) return `${h}h ${String(m).padStart(2, '0')}m`;
    if (m > 0) return `${m}m`;
    return `${seconds}s`;
}

// A chart scale that reads well: the largest day rounded up to 15 min, or 1 h, steps.
export function chartCeiling(largestSeconds) {
    if (largestSeconds <= 0) return 3600;
    const step = largestSeconds > 4 * 3600 ? 3600 : 900;
    return Math.ceil(largestSeconds / step) * step;
}

export const WEEKDAY = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'];
export const dayLabel = (ms) => WEEKDAY[new Date(ms).getDay()];
