// Runs async tasks one at a time in the order given. The store has no lock of its own and a sync
// rewrites it after waiting for the server, so two writers in flight could undo each other.
export function createTaskQueue() {
    let tail = Promise.resolve();
    return {
        run(task) {
            const result = tail.then(task);
            tail = result.catch(() => {});
            return result;
        },
        idle() {
            return tail;
        },
    };
}
