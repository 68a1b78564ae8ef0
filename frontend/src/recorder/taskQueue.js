// Runs async tasks one at a time in the order given. The page holds a copy of the store and every
// save writes that copy with one session changed, so two store commands in flight could undo each
// other. Only store commands go in here: an upload can take many seconds and must not hold up a
// save (the window closes 500 ms after it asks for the closing save).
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
