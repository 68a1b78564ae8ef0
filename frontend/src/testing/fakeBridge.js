import { MAX_SESSIONS } from '../recorder/constants.js';
import { isOpen, withoutUploaded } from '../recorder/timeRecord.js';

// A stand-in for the program behind the page bridge: keeps the time store in memory and answers
// the commands the way the program does. A command can be held open (`hold`) to test overlaps.
export function createFakeBridge({ stored = null, syncAnswer = true } = {}) {
    const bridge = {
        store: stored === null ? null : structuredClone(stored),
        calls: [],
        syncAnswer,
        failures: {},
        held: {},
        // The last upload the server accepted, with the second it was accepted at.
        uploaded: null,
        // What get_learning_history answers.
        history: { days: [], pending_seconds: 0 },
        clock: () => Math.floor(Date.now() / 1000),
    };

    function answer(command, args) {
        const failure = bridge.failures[command];
        if (failure !== undefined) throw failure;
        switch (command) {
            case 'load_local_time_data':
                return bridge.store === null ? null : structuredClone(bridge.store);
            case 'save_local_time_data':
                // A save built before the page learned of an accepted upload still carries
                // uploaded entries (same start); the program takes those seconds out.
                bridge.store = withinCap(
                    carriesUploaded(args.timeData)
                        ? withoutUploaded(args.timeData, bridge.uploaded.sent, bridge.uploaded.atSec)
                        : structuredClone(args.timeData),
                );
                return null;
            case 'sync_time_data':
                if (bridge.syncAnswer) {
                    const sent = structuredClone(args.timeData);
                    bridge.uploaded = { sent, atSec: bridge.clock() };
                    // Saves that landed while the server answered stay in the store.
                    bridge.store = withoutUploaded(bridge.store ?? sent, sent, bridge.uploaded.atSec);
                }
                return bridge.syncAnswer;
            case 'clear_local_storage':
                bridge.store = null;
                return null;
            case 'clear_app_cache':
            case 'show_log_file':
                return null;
            case 'get_learning_history':
                return structuredClone(bridge.history);
            case 'clear_learning_history':
                bridge.history = { ...bridge.history, days: [] };
                return null;
            default:
                throw new Error(`unknown command ${command}`);
        }
    }

    // Past the cap the program combines the two oldest ended sessions next to each other.
    function withinCap(record) {
        const sessions = record.sessions;
        while (sessions.length > MAX_SESSIONS) {
            const at = sessions.findIndex((s, i) => i + 1 < sessions.length && !isOpen(s) && !isOpen(sessions[i + 1]));
            if (at < 0) break;
            const [older, next] = [sessions[at], sessions[at + 1]];
            sessions.splice(at, 2, {
                start_time: older.start_time,
                end_time: Math.max(older.end_time, next.end_time),
                duration: older.duration + next.duration,
            });
        }
        return record;
    }

    function carriesUploaded(record) {
        const starts = new Set((bridge.uploaded?.sent.sessions ?? []).map((s) => s.start_time));
        return record.sessions.some((s) => starts.has(s.start_time));
    }

    // Holds the next call of `command` until the returned function is called (never, for a
    // program that does not answer).
    bridge.hold = (command) => {
        let release;
        const gate = new Promise((resolve) => (release = resolve));
        bridge.held[command] = gate;
        return () => release();
    };

    bridge.invoke = async (command, args) => {
        bridge.calls.push({ command, args: args === undefined ? undefined : structuredClone(args) });
        const gate = bridge.held[command];
        if (gate) {
            delete bridge.held[command];
            await gate;
        }
        return answer(command, args);
    };

    bridge.commands = () => bridge.calls.map((c) => c.command);
    bridge.sent = (command) => bridge.calls.filter((c) => c.command === command);
    return bridge;
}

export function silentLogger() {
    const lines = [];
    return {
        lines,
        log: (...a) => lines.push(['log', ...a]),
        error: (...a) => lines.push(['error', ...a]),
    };
}
