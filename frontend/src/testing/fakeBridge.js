// A stand-in for the program behind the page bridge: keeps the time store in memory and answers
// the commands the way the program does. A command can be held open (`hold`) to test overlaps.
export function createFakeBridge({ stored = null, syncAnswer = true } = {}) {
    const bridge = {
        store: stored === null ? null : structuredClone(stored),
        calls: [],
        syncAnswer,
        failures: {},
        held: {},
        clock: () => Math.floor(Date.now() / 1000),
    };

    function answer(command, args) {
        const failure = bridge.failures[command];
        if (failure !== undefined) throw failure;
        switch (command) {
            case 'load_local_time_data':
                return bridge.store === null ? null : structuredClone(bridge.store);
            case 'save_local_time_data':
                bridge.store = structuredClone(args.timeData);
                return null;
            case 'sync_time_data':
                if (bridge.syncAnswer) {
                    bridge.store = {
                        device_id: args.timeData.device_id,
                        sessions: [],
                        last_sync: bridge.clock(),
                        total_unsync_time: 0,
                    };
                }
                return bridge.syncAnswer;
            case 'clear_local_storage':
                bridge.store = null;
                return null;
            case 'clear_app_cache':
                return null;
            default:
                throw new Error(`unknown command ${command}`);
        }
    }

    // Holds the next call of `command` until the returned function is called.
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
